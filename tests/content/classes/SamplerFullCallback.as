// debug-mode
package {
import tevix.display.Sprite;
import tevix.sampler.*;

// The full-buffer callback: called with no arguments when the buffer gets
// within a third of full, and sampling stops when it answers false; it is
// not called again after that.
public class SamplerFullCallback extends Sprite {
  public function SamplerFullCallback() {
    var calls:int = 0, argCount:int = -1, countInCallback:Number = 0;
    setSamplerCallback(function(...rest):Boolean {
      calls++;
      argCount = rest.length;
      countInCallback = getSampleCount();
      return false;
    });
    sampleInternalAllocs(true);
    startSampling();
    var keep:Array = [];
    // Allocates until the callback has run, with a generous bound.
    for (var i:int = 0; i < 4000000 && calls == 0; i++) {
      keep.push({n: i});
      if (keep.length > 1000) keep.length = 0;
    }
    trace("callback calls " + calls + ", arguments " + argCount + ", samples seen " + (countInCallback > 1000));
    trace("after a false answer: count " + getSampleCount());
    for (var j:int = 0; j < 200000; j++) keep.push({m: j});
    trace("calls after more work " + calls + ", count " + getSampleCount());
  }
}
}
