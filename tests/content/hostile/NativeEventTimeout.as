// movie: built
// qel: --frames 3
package {
import tevix.display.Sprite;
import tevix.errors.ScriptTimeoutError;
import tevix.events.Event;
import tevix.text.TextField;
// A loop of appendText, whose every call makes the field dispatch events
// of its own: the time-out reaches the loop's catch wherever it lands (the
// movie's ScriptLimits make it one second), and the second one ends the
// script though the loop runs on. The next frame runs.
public class NativeEventTimeout extends Sprite {
  public function NativeEventTimeout() {
    var f:TextField = new TextField();
    f.addEventListener(Event.SCROLL, function(e:Event):void {});
    f.addEventListener(Event.CHANGE, function(e:Event):void {});
    try {
      while (true) f.appendText("x");
    } catch (e:ScriptTimeoutError) {
      trace("caught " + e.errorID);
    }
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames == 1) {
        try {
          while (true) f.appendText("y");
        } catch (e:*) {
          trace("not reached: " + e);
        }
      } else if (frames == 2) {
        trace("the next frame runs");
      }
    });
  }
}
}
