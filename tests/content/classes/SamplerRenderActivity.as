// debug-mode
// qel: --frames 12 --png-every 1 @OUT@/shots
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.sampler.*;

// While the sampler runs, the stage's paints show in the samples as the
// activity "[render]": a sample taken while the rows of a paint are painted
// has it as its innermost frame. The whole stage is filled anew each frame
// with overlapping gradients, so each paint spans many milliseconds of
// sampling.
public class SamplerRenderActivity extends Sprite {
  private var n:int = 0;
  private var layers:Array = [];

  public function SamplerRenderActivity() {
    for (var i:int = 0; i < 6; i++) {
      var s:Shape = new Shape();
      addChild(s);
      layers.push(s);
    }
    startSampling();
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    n++;
    var w:Number = Math.max(stage.stageWidth, 400), h:Number = Math.max(stage.stageHeight, 300);
    for (var i:int = 0; i < layers.length; i++) {
      var m:Matrix = new Matrix();
      m.createGradientBox(w * (0.5 + i * 0.1), h, (n + i) * 0.3, i * 7.5, n * 3.25);
      var g:Shape = layers[i];
      g.graphics.clear();
      g.graphics.beginGradientFill(i % 2 ? "radial" : "linear",
                                   [0xff0000 + i * 40, 0x00ff00, 0x0000ff], [0.6, 0.5, 0.7], [0, 128, 255], m);
      g.graphics.drawEllipse(-w * 0.1 + i * 3.3, -h * 0.1 + n * 1.7, w * 1.2, h * 1.2);
      g.graphics.endFill();
    }
    if (n < 11)
      return;
    pauseSampling();
    var timed:int = 0, rendering:int = 0, innermost:int = 0, alone:int = 0;
    for each (var s:Sample in getSamples()) {
      if (s is NewObjectSample || s is DeleteObjectSample || s.stack == null)
        continue;
      timed++;
      var seen:Boolean = false;
      for (var k:int = 0; k < s.stack.length; k++)
        if (StackFrame(s.stack[k]).name == "[render]")
          seen = true;
      if (!seen)
        continue;
      rendering++;
      if (StackFrame(s.stack[0]).name == "[render]")
        innermost++;
      if (s.stack.length == 1)
        alone++;
    }
    trace("timed samples " + (timed > 0) + ", in a paint " + (rendering > 0) + ", all innermost " +
          (innermost == rendering) + ", outside script " + (alone == rendering));
    stopSampling();
    removeEventListener(Event.ENTER_FRAME, tick);
  }
}
}
