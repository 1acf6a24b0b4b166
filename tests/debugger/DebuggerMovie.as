package {
import tevix.display.Sprite;
import tevix.events.Event;
// A movie for the remote debugger: every frame adds to a member through a
// method with locals and an argument, and traces the total; one frame ends
// in an error no handler catches.
public class DebuggerMovie extends Sprite {
  public var count:int = 0;
  private var label:String = "ticks";
  public var space:Namespace = new Namespace("q", "urn:qel");
  public var doc:XML = <list><item>one</item><item>two</item></list>;
  public static var instances:int = 1;
  protected static var shelf:int = 3;
  public static const KIND:String = "movie";
  public function DebuggerMovie() {
    Object(DebuggerMovie).prototype.shared = 7;
    addEventListener(Event.ENTER_FRAME, onFrame);
    trace("start " + label);
  }
  private function add(step:int):int {
    var before:int = count;
    var after:int = before + step; // BREAK
    count = after; // STEP
    return after;
  }
  // Read and assigned only by the debugger, which bounds them.
  public function get stuck():int { var n:int = 0; while (true) n++; return n; }
  public function set stuck(v:int):void { while (true) v++; }
  private function explode():void {
    throw new Error("boom");
  }
  private function onFrame(e:Event):void {
    var total:int = add(2);
    trace("frame " + total);
    if (total == 4) explode();
    if (total >= 6) {
      removeEventListener(Event.ENTER_FRAME, onFrame);
      trace("done");
    }
  }
}
}
