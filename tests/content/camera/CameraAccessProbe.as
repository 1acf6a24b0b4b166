// What a camera shows under the host's privacy answer: "muted" before and
// after it is attached to a Video, the "status" events of the answer, and
// whether any frame reaches the Video. A second lookup gets the same answer.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.StatusEvent;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraAccessProbe extends Sprite {
    private var cam:Camera;
    private var frames:int = 0;
    private var ticks:int = 0;

    public function CameraAccessProbe() {
        cam = Camera.getCamera();
        trace("muted before attaching: " + cam.muted);
        cam.addEventListener(StatusEvent.STATUS, onStatus);
        cam.addEventListener(Event.VIDEO_FRAME, onFrame);
        var v:Video = new Video(160, 120);
        v.attachCamera(cam);
        addChild(v);
        addEventListener(Event.ENTER_FRAME, onTick);
    }

    private function onStatus(e:StatusEvent):void {
        trace("status " + e.code + " (" + e.level + "), muted " + cam.muted);
    }

    private function onFrame(e:Event):void { ++frames; }

    private function onTick(e:Event):void {
        if (++ticks != 10) return;
        removeEventListener(Event.ENTER_FRAME, onTick);
        trace("frames shown: " + (frames > 0) + ", activityLevel " + cam.activityLevel);
        trace("second lookup muted: " + Camera.getCamera().muted);
    }
}
}
