package {
// A movie for the remote debugger whose frames end in errors no handler
// catches: a thrown number, then a stack overflow.
import tevix.display.Sprite;
import tevix.events.Event;
public class ThrowMovie extends Sprite {
  private var n:int = 0;
  public function ThrowMovie() { addEventListener(Event.ENTER_FRAME, onFrame); trace("start"); }
  private function deep(k:int):int { return deep(k + 1) + 1; }
  private function onFrame(e:Event):void {
    n++;
    if (n == 2) throw 42;
    if (n == 3) deep(0);
    if (n == 5) { removeEventListener(Event.ENTER_FRAME, onFrame); trace("done"); }
  }
}
}
