// qel: --camera y4m:@OUT@/../motion.y4m --frames 24
// Activity ends when the camera stops for the movie: a change of mode and
// the last Video let go each stop it, and a stopped camera reports the
// activity over at once ("activity" false in the same tick), however short
// the time since the last motion; a Video that lets go stops it at once
// (activity level -1 straight after attachCamera(null)). The change of mode
// starts it again: the file's moving frames bring "activity" true. All of
// it within the first second, well inside the 2 s time-out.
package {
import tevix.display.Sprite;
import tevix.events.ActivityEvent;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraStops extends Sprite {
    private var cam:Camera;
    private var video:Video;
    private var ticks:int = 0;

    public function CameraStops() {
        cam = Camera.getCamera();
        cam.setMode(64, 48, 15);
        video = new Video(64, 48);
        video.attachCamera(cam);
        addChild(video);
        cam.addEventListener(ActivityEvent.ACTIVITY, onActivity);
        addEventListener(Event.ENTER_FRAME, onTick);
    }

    private function onActivity(e:ActivityEvent):void {
        trace("tick " + ticks + ": activity " + e.activating + (e.activating ? "" : ", level " + cam.activityLevel));
    }

    private function onTick(e:Event):void {
        ++ticks;
        if (ticks == 10) {
            trace("tick 10: setMode(80, 60, 10)");
            cam.setMode(80, 60, 10);
        }
        if (ticks == 20) {
            trace("tick 20: the Video lets go");
            video.attachCamera(null);
            trace("tick 20: level " + cam.activityLevel);
        }
    }
}
}
