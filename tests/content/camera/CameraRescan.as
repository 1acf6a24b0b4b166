// qel: --camera pattern --mic tone:440 --frames 12
// Camera._scanHardware reads the device lists afresh: the device seen before
// keeps its camera (same name and index), and the camera in use goes on
// delivering frames; a lookup after it finds the same device. The
// microphone seen before keeps its device too: the gain set before reads
// the same after, also through a new lookup.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.media.Video;

public class CameraRescan extends Sprite {
    private var cam:Camera;
    private var mic:Microphone;
    private var frames:int = 0;
    private var ticks:int = 0;

    public function CameraRescan() {
        cam = Camera.getCamera();
        mic = Microphone.getMicrophone();
        mic.gain = 80;
        var v:Video = new Video(160, 120);
        v.attachCamera(cam);
        addChild(v);
        cam.addEventListener(Event.VIDEO_FRAME, function(e:Event):void { ++frames; });
        addEventListener(Event.ENTER_FRAME, onTick);
    }

    private function onTick(e:Event):void {
        ++ticks;
        if (ticks == 4) {
            trace("frames before: " + (frames > 0));
            Camera._scanHardware();
            frames = 0;
            trace("names " + Camera.names.join(",") + ", index " + cam.index + ", name " + cam.name);
            var again:Camera = Camera.getCamera("0");
            trace("lookup after: " + (again != null ? again.name : "null"));
            trace("microphones " + Microphone.names.join(",") + ", index " + mic.index + ", gain " + mic.gain +
                  ", lookup after: gain " + Microphone.getMicrophone().gain);
        } else if (ticks == 10) {
            trace("frames after: " + (frames > 0) + ", width " + cam.width);
            removeEventListener(Event.ENTER_FRAME, onTick);
        }
    }
}
}
