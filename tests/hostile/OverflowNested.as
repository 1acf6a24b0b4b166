package {
import tevix.display.*;
import tevix.events.*;
// Each handler of a stack overflow recurses again before the stack unwound.
// Whether a handler runs below the normal limit (so that its overflow nests
// in the first) depends on where the recursion's frames fall against the
// limit, so the recursion starts from a shifting depth until it does: the
// fourth overflow in a row is caught by no script handler and ends the
// constructor, unreported (the uncaughtError listener hears nothing); the
// next frames run as before.
public class OverflowNested extends Sprite {
  private var budget:int = 0;
  private var tries:int = 0;
  private var frames:int = 0;
  private function f(n:int):Number {
    var a:Number = n + 1, b:Number = n + 2, c:Number = n + 3;
    try {
      return f(n + 1) + a + b + c;
    } catch (e:Error) {
      // Handlers high enough to restore the limit: this start is given up.
      if (--budget < 0) throw e;
      return f(n + 1) + 1;
    }
    return 0;
  }
  private function shifted(k:int):Number { return k > 0 ? shifted(k - 1) + 1 : f(0); }
  private function uncaught(e:UncaughtErrorEvent):void {
    trace("uncaughtError heard: " + e.error);
  }
  private function frame(e:Event):void {
    frames++;
    trace("frame " + frames + " after " + (tries < 200 ? "fewer than 200" : "200") + " tries");
    if (frames == 2) removeEventListener(Event.ENTER_FRAME, frame);
  }
  public function OverflowNested() {
    trace("start");
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, uncaught);
    addEventListener(Event.ENTER_FRAME, frame);
    for (tries = 0; tries < 200; tries++) {
      budget = 12;
      try {
        shifted(tries);
      } catch (e:Error) {
      }
    }
    trace("not reached: every start's overflows were caught");
  }
}
}
