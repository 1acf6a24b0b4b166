// movie: built
// qel: --frames 3
package {
import tevix.display.Sprite;
import tevix.errors.ScriptTimeoutError;
import tevix.events.Event;
import tevix.text.TextField;
// The time-out lands in a listener that the field's own native work calls
// (a "scroll" heard while the loop appends): it goes on to the loop's catch,
// as one anywhere else in the loop does. The second ends the script of the
// next frame; the frame after it runs.
public class ListenerTimeout extends Sprite {
  public function ListenerTimeout() {
    var f:TextField = new TextField();
    var heard:int = 0;
    f.addEventListener(Event.SCROLL, function(e:Event):void {
      heard++;
      while (true) {}
    });
    try {
      while (true) f.appendText("x");
    } catch (e:ScriptTimeoutError) {
      trace("caught " + e.errorID + " after " + heard + " scroll event");
    }
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames == 1) {
        try {
          f.appendText("y");
        } catch (e:*) {
          trace("not reached: " + e);
        }
        trace("not reached either");
      } else if (frames == 2) {
        trace("the next frame runs");
      }
    });
  }
}
}
