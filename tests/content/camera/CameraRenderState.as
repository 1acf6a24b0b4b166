// qel: --camera pattern --frames 20
// A Video tells "renderState" at the first picture of each source attached
// to it and when the picture size changes; frames of the same size, a clear
// and leaving and rejoining the stage tell nothing. Detaching the camera
// releases the picture, so attaching it again is a first output again.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.VideoEvent;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraRenderState extends Sprite {
    private var cam:Camera;
    private var v1:Video;
    private var v2:Video;
    private var ticks:int = 0;

    private function watch(v:Video, name:String):void {
        v.addEventListener(VideoEvent.RENDER_STATE, function(e:VideoEvent):void {
            trace(name + " renderState " + e.status + ", codecInfo " + e.codecInfo + ", tick " + ticks + ", " +
                  v.videoWidth + "x" + v.videoHeight);
        });
    }

    public function CameraRenderState() {
        cam = Camera.getCamera();
        v1 = new Video(160, 120);
        v2 = new Video(160, 120);
        watch(v1, "v1");
        watch(v2, "v2");
        v1.attachCamera(cam);
        v2.attachCamera(cam);
        addChild(v1);
        addChild(v2);
        addEventListener(Event.ENTER_FRAME, onTick);
    }

    private function onTick(e:Event):void {
        ++ticks;
        if (ticks == 4) {
            v1.attachCamera(null);
            trace("v1 detached");
        } else if (ticks == 6) {
            v1.attachCamera(cam);
            v1.attachCamera(cam);
            trace("v1 attached again, twice");
        } else if (ticks == 8) {
            v2.clear();
            trace("v2 cleared");
        } else if (ticks == 10) {
            removeChild(v2);
            trace("v2 off the stage");
        } else if (ticks == 12) {
            addChild(v2);
            trace("v2 back");
        } else if (ticks == 14) {
            cam.setMode(640, 480, 15);
            trace("mode " + cam.width + "x" + cam.height);
        } else if (ticks == 18) {
            trace("done");
            removeEventListener(Event.ENTER_FRAME, onTick);
        }
    }
}
}
