// qel: --camera pattern --clock real --seconds 3.6
// sanitize: skip
// On the real clock the pattern camera's frames come from a capture thread
// of their own: setMode(320, 240, 15) delivers 15 +- 1 frames a second to
// a Video, counted over two seconds after the first; the frame numbers read
// from the pictures rise at the device's rate, the 15 a second it is told.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.utils.getTimer;

public class CameraRealRate extends Sprite {
    private var cam:Camera;
    private var video:Video;
    private var start:int;
    private var count:int = 0;
    private var first:int = -1, last:int = -1;
    private var ordered:Boolean = true;
    private var done:Boolean = false;

    public function CameraRealRate() {
        cam = Camera.getCamera();
        cam.setMode(320, 240, 15);
        video = new Video(320, 240);
        video.attachCamera(cam);
        addChild(video);
        cam.addEventListener(Event.VIDEO_FRAME, onFrame);
        start = getTimer();
    }

    private function decode():int {
        var b:BitmapData = new BitmapData(320, 240, false, 0x808080);
        b.draw(video);
        var n:int = 0;
        for (var cell:int = 0; cell < 16; ++cell) {
            var p:uint = b.getPixel(int((cell * 2 + 1) * 320 / 32), 15);
            n = n * 2 + ((p & 255) >= 192 ? 1 : 0);
        }
        return n;
    }

    private function onFrame(e:Event):void {
        var t:int = getTimer() - start;
        if (done || t < 1000) return;
        if (t >= 3000) {
            done = true;
            var fps:Number = count / 2;
            var deviceFps:Number = (last - first) / 2;
            trace("delivered 15 +- 1 a second: " + (fps >= 14 && fps <= 16) + (fps >= 14 && fps <= 16 ? "" : " (" + fps + ")"));
            // The device runs at the rate asked; the camera takes each frame.
            var deviceOk:Boolean = deviceFps >= 14 && deviceFps <= 16;
            trace("frame numbers rise at the device's 15 a second: " + deviceOk + (deviceOk ? "" : " (" + deviceFps + ")"));
            trace("in order: " + ordered);
            // currentFPS measures the last second or so: a late tick of a
            // loaded machine costs it a frame.
            var measured:Boolean = cam.currentFPS >= 13 && cam.currentFPS <= 16;
            trace("currentFPS 13 to 16: " + measured + (measured ? "" : " (" + cam.currentFPS + ")"));
            return;
        }
        var n:int = decode();
        if (first < 0) first = n;
        if (last >= 0 && n <= last) ordered = false;
        last = n;
        ++count;
    }
}
}
