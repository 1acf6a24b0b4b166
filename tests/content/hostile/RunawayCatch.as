// movie: built
// qel: --frames 3
package {
import tevix.display.Sprite;
import tevix.errors.ScriptTimeoutError;
import tevix.events.Event;
// Stack overflows caught again and again high on the stack: each catch
// there restores the stack limit, so nothing but the script time-out ends
// the loop. The movie's ScriptLimits tag sets that time-out to one second
// (the player's own is fifteen): the first time-out is a catchable
// ScriptTimeoutError, the second ends the script, and the next frame runs.
public class RunawayCatch extends Sprite {
  private var overflows:int = 0;
  private var timeouts:int = 0;
  private var frames:int = 0;
  private var started:Number = 0;

  public function RunawayCatch() {
    addEventListener(Event.ENTER_FRAME, function (ev:Event):void {
      frames++;
      if (frames == 1) {
        started = new Date().getTime();
        try {
          spin();
        } catch (t:*) {
          note(t);
          spin();
        }
        trace("not reached");
      } else if (frames == 2) {
        var took:Number = new Date().getTime() - started;
        trace("overflows caught: " + (overflows > 10) + ", time-outs caught: " + timeouts);
        trace("ended after two periods of the movie's time-out: " + (took >= 1900 && took < 15000));
      }
    });
  }

  private function note(e:*):void {
    if (e is ScriptTimeoutError)
      timeouts++;
    else
      overflows++;
  }

  private function spin():void {
    for (;;) {
      try {
        down(0);
      } catch (e:*) {
        note(e);
      }
    }
  }

  private function down(n:int):int { return down(n + 1) + 1; }
}
}
