package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
// Run with the bitmap pixel bound at 64 MB (tests.cmake): 4 MB bitmaps are
// made until one is refused with the catchable 2015; disposed and
// collected bitmaps give their pixels back, so as many fit again.
public class BitmapPixelBound extends Sprite {
  public function BitmapPixelBound() {
    var held:Array = fill();
    trace("made " + held.length);
    for each (var b:BitmapData in held) b.dispose();
    held = fill();
    trace("after dispose " + held.length);
    // Dropped without dispose: a later frame, with this one's stack gone,
    // finds them collected when the bound is reached.
    held = null;
    addEventListener(Event.ENTER_FRAME, later);
  }
  private function later(e:Event):void {
    removeEventListener(Event.ENTER_FRAME, later);
    var held:Array = fill();
    trace("after dropping " + held.length);
    var small:BitmapData = new BitmapData(10, 10);
    trace("small " + small.width);
  }
  private function fill():Array {
    var held:Array = [];
    try {
      for (var i:int = 0; i < 1000; i++) held.push(new BitmapData(1000, 1000, true, 0xff00ff00));
      trace("never refused");
    } catch (e:Error) {
      trace("refused " + e.errorID + " " + (e is ArgumentError));
    }
    return held;
  }
}
}
