// qel: --frames 12 --input @DIR@/rotation-input.txt
package {
import tevix.display.Sprite;
import tevix.display.StageDisplayState;
import tevix.events.Event;
import tevix.events.FullScreenEvent;
import tevix.events.StageOrientationEvent;

// Full screen asked for while the interface turns (a rotation content asked
// for, until its "orientationChange") waits: the stage stays as it was, and
// the change is carried out at the end of the next device rotation, where
// the stage hears "fullScreen".
public class FullScreenDuringRotation extends Sprite {
  private var frames:int = 0;

  public function FullScreenDuringRotation() {
    stage.autoOrients = true;
    stage.addEventListener(FullScreenEvent.FULL_SCREEN, function(e:FullScreenEvent):void {
      trace("  heard fullScreen=" + e.fullScreen + ", now " + stage.displayState);
    });
    stage.addEventListener(StageOrientationEvent.ORIENTATION_CHANGE, function(e:StageOrientationEvent):void {
      trace("orientationChange " + e.beforeOrientation + " " + e.afterOrientation + ", " + stage.displayState);
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frames++;
      if (frames == 1) {
        stage.setOrientation("rotatedRight");
        stage.displayState = StageDisplayState.FULL_SCREEN;
        trace("asked while turning: " + stage.displayState);
      } else if (frames == 3) {
        trace("after the turn: " + stage.displayState);
      } else if (frames == 10) {
        trace("after the device turned: " + stage.displayState);
        stage.displayState = StageDisplayState.NORMAL;
        trace("left at once: " + stage.displayState);
      }
    });
  }
}
}
