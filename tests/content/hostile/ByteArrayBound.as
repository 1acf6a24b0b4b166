// qel: --frames 3
// env: QEL_BYTEARRAY_MEMORY_LIMIT=64
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;
// The bytes of ByteArrays lie outside the script heap and have a bound of
// their own (lowered here to 64 MB): arrays held past it fail to grow with
// Error 1000, which content can catch, and what they held comes back once
// nothing holds them.
public class ByteArrayBound extends Sprite {
  private var held:Array = [];
  private var frames:int = 0;

  public function ByteArrayBound() {
    trace("first round: " + fill());
    held = [];
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frames++;
      if (frames == 1) {
        trace("second round: " + fill());
        var big:ByteArray = new ByteArray();
        try {
          big.length = 0x7fff0000;
          trace("not reached");
        } catch (err:Error) {
          trace("past the bound at once: " + err.errorID);
        }
        held = [];
        trace("-- end --");
      }
    });
  }

  // Arrays of 8 MB held until one fails: how many, and the error.
  private function fill():String {
    for (var i:int = 0; i < 100; i++) {
      var b:ByteArray = new ByteArray();
      try {
        b.length = 8 << 20;
        b[(8 << 20) - 1] = 7;
      } catch (err:Error) {
        return held.length + " arrays, then error " + err.errorID;
      }
      held.push(b);
    }
    return "no bound after " + held.length;
  }
}
}
