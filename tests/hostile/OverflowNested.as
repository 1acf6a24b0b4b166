package {
import tevix.display.*;
import tevix.events.*;
// Each handler of a stack overflow recurses again before the stack unwound:
// the fourth overflow in a row is caught by no script handler and ends the
// constructor, unreported (the uncaughtError listener hears nothing); the
// next frames run as before.
public class OverflowNested extends Sprite {
  private var caught:int = 0;
  private var frames:int = 0;
  private function f(n:int):int {
    try {
      return f(n + 1) + 1;
    } catch (e:Error) {
      caught++;
      return f(n + 1) + 1;
    }
    return 0;
  }
  private function uncaught(e:UncaughtErrorEvent):void {
    trace("uncaughtError heard: " + e.error);
  }
  private function frame(e:Event):void {
    frames++;
    trace("frame " + frames + " after " + caught + " caught overflows");
    if (frames == 2) removeEventListener(Event.ENTER_FRAME, frame);
  }
  public function OverflowNested() {
    trace("start");
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, uncaught);
    addEventListener(Event.ENTER_FRAME, frame);
    try {
      f(0);
    } catch (e:Error) {
      trace("not reached: caught by the outermost handler");
    }
    trace("not reached: the constructor went on");
  }
}
}
