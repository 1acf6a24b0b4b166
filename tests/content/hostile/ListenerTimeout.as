// movie: built
// qel: --frames 4
package {
import tevix.display.Sprite;
import tevix.errors.ScriptTimeoutError;
import tevix.events.Event;
import tevix.text.TextField;
// The time-out lands in a listener that the field's own native work calls
// (a "scroll" heard while the loop appends): it goes on to the loop's catch,
// as one anywhere else in the loop does. The second ends the script of the
// next frame; the frame after it runs. The field lays out its first text
// in the constructor, so that the fonts' start (slow in the sanitizer build
// on a loaded machine) is not spent in the loop's one second.
public class ListenerTimeout extends Sprite {
  public function ListenerTimeout() {
    var f:TextField = new TextField();
    f.text = "warm";
    f.getLineMetrics(0);
    f.text = "";
    var heard:int = 0;
    f.addEventListener(Event.SCROLL, function(e:Event):void {
      heard++;
      while (true) {}
    });
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames == 1) {
        try {
          while (true) f.appendText("x");
        } catch (err:ScriptTimeoutError) {
          trace("caught " + err.errorID + " after " + heard + " scroll event");
        }
      } else if (frames == 2) {
        try {
          f.appendText("y");
        } catch (err2:*) {
          trace("not reached: " + err2);
        }
        trace("not reached either");
      } else if (frames == 3) {
        trace("the next frame runs");
      }
    });
  }
}
}
