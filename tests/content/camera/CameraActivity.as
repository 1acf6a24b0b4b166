// qel: --camera y4m:@OUT@/../motion.y4m --frames 110
// Activity from the frames of a file: a second of motion, three of a still
// picture, then motion again (the camera loops the file). At motion level
// 50 "activity" turns true on the first frames, false once the picture has
// been still for the time-out (2000 ms), and true again with the motion;
// at motion level 100 no event comes. The camera's default mode, 160 x 120
// at 15, is cut from the 194x144 preset (camera_modes.py 160,120,15).
package {
import tevix.display.Sprite;
import tevix.events.ActivityEvent;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.utils.getTimer;

public class CameraActivity extends Sprite {
    private var cam:Camera;
    private var ticks:int = 0;
    private var start:int;
    private var levels:Array = [];

    public function CameraActivity() {
        cam = Camera.getCamera();
        trace("camera " + cam.name + " " + cam.width + "x" + cam.height + " at " + cam.fps);
        cam.setMode(64, 48, 15);
        cam.setMotionLevel(50);
        trace("motion " + cam.motionLevel + "/" + cam.motionTimeout);
        var v:Video = new Video(64, 48);
        v.attachCamera(cam);
        addChild(v);
        cam.addEventListener(ActivityEvent.ACTIVITY, onActivity);
        addEventListener(Event.ENTER_FRAME, onTick);
        start = getTimer();
    }

    private function onActivity(e:ActivityEvent):void {
        trace("activity " + e.activating + " at " + (Math.round((getTimer() - start) / 100) / 10) + " s");
    }

    private function onTick(e:Event):void {
        ++ticks;
        if (ticks % 12 == 0) levels.push(cam.activityLevel);
        if (ticks == 100) {
            trace("activity levels each half second: " + levels.join(" "));
            cam.setMotionLevel(100);
            trace("motion level " + cam.motionLevel + ": no more events");
        }
        if (ticks == 109) trace("end at " + (Math.round((getTimer() - start) / 100) / 10) + " s");
    }
}
}
