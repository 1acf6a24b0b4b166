// debug-mode: AS3AutoStartSampling=1
package {
import tevix.display.Sprite;
import tevix.sampler.*;

// "AS3AutoStartSampling" in the configuration starts the sampler before
// the content runs: what the constructor makes is already sampled.
public class SamplerAutoStart extends Sprite {
  public function SamplerAutoStart() {
    var made:Array = [new Marker(), new Marker()];
    var markers:int = 0;
    for each (var s:Sample in getSamples()) {
      var n:NewObjectSample = s as NewObjectSample;
      if (n != null && n.type == Marker) markers++;
    }
    trace("sampled without startSampling: " + markers + " markers");
    stopSampling();
    trace("after stopSampling " + getSampleCount());
  }
}
}
class Marker {
}
