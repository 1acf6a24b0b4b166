// qel: --frames 60 --input @DIR@/throttle-rates.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.ThrottleEvent;

// The throttle events of the life cycle carry the rate the player runs at:
// a script-set Stage.frameRate (30 here, the movie's own is 24) is the rate
// "resume" names, after the application went to the background and came
// back; "throttle" names 4 and "pause" 0.
public class ThrottleRates extends Sprite {
  public function ThrottleRates() {
    stage.frameRate = 30;
    addEventListener(ThrottleEvent.THROTTLE, function(e:ThrottleEvent):void {
      trace(e.type + " " + e.state + " " + e.targetFrameRate + " stage " + stage.frameRate);
    });
  }
}
}
