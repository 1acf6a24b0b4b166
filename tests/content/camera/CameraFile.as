// A YUV4MPEG2 camera file on a Video at the top-left corner of the stage,
// at its own size, one camera frame a stage frame: check_camera_file.py
// compares the stage pictures with ffmpeg's decode of the file.
package {
import tevix.display.Sprite;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraFile extends Sprite {
    public function CameraFile() {
        var cam:Camera = Camera.getCamera();
        if (cam == null) {
            trace("no camera");
            return;
        }
        cam.setMode(176, 144, stage.frameRate);
        trace("camera " + cam.width + "x" + cam.height + " at " + cam.fps);
        var v:Video = new Video(cam.width, cam.height);
        v.attachCamera(cam);
        addChild(v);
    }
}
}
