// debug-mode
// qel: --frames 4
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.sampler.*;

// The paints of BitmapData.draw, and of a cacheAsBitmap surface (or a
// picture in its cacheAsBitmapMatrix space) made anew for it, show in the
// sampler's samples as the activity "[render]" over the script that called
// draw: a sample taken while their rows are painted has
// "[render]" innermost and the calling method below it. Overlapping
// gradients are drawn 60 times (many milliseconds of sampling).
public class SamplerDrawActivity extends Sprite {
  private function tree(cached:Boolean, inMatrix:Boolean = false):Sprite {
    var t:Sprite = new Sprite();
    for (var i:int = 0; i < 6; i++) {
      var m:Matrix = new Matrix();
      m.createGradientBox(300 + i * 40, 300, i * 0.3, i * 7.5, 3.25);
      var g:Shape = new Shape();
      g.graphics.beginGradientFill(i % 2 ? "radial" : "linear",
                                   [0xff0000 + i * 40, 0x00ff00, 0x0000ff], [0.6, 0.5, 0.7], [0, 128, 255], m);
      g.graphics.drawEllipse(-40 + i * 3.3, -30, 480, 360);
      g.graphics.endFill();
      t.addChild(g);
    }
    if (cached) {
      var outer:Sprite = new Sprite();
      t.cacheAsBitmap = true;
      if (inMatrix)
        t.cacheAsBitmapMatrix = new Matrix();
      outer.addChild(t);
      return outer;
    }
    return t;
  }

  private function drawFor(times:int, cached:Boolean, inMatrix:Boolean = false):void {
    var into:BitmapData = new BitmapData(400, 300, true, 0);
    var t:Sprite = tree(cached, inMatrix);
    for (var k:int = 0; k < times; k++) {
      // A changed child makes the cached surface again for each draw.
      if (cached)
        Sprite(t.getChildAt(0)).getChildAt(0).x = k % 7;
      // The cached draw is clipped to 2 by 2 pixels: its own paint is all
      // but empty, the surface's paint is the whole tree.
      if (cached)
        into.draw(t, null, null, null, new Rectangle(0, 0, 2, 2));
      else
        into.draw(t);
    }
  }

  private function count(method:String):String {
    var rendering:int = 0, over:int = 0;
    for each (var s:Sample in getSamples()) {
      if (s is NewObjectSample || s is DeleteObjectSample || s.stack == null || s.stack.length == 0)
        continue;
      if (StackFrame(s.stack[0]).name != "[render]")
        continue;
      rendering++;
      for (var k:int = 1; k < s.stack.length; k++)
        if (StackFrame(s.stack[k]).name.indexOf(method) >= 0)
          over++;
    }
    return "in a paint " + (rendering > 0) + ", over the caller " + (over > 0);
  }

  public function SamplerDrawActivity() {
    startSampling();
    drawFor(60, false);
    pauseSampling();
    trace("draw: " + count("drawFor"));
    clearSamples();
    startSampling();
    drawFor(60, true);
    pauseSampling();
    trace("cached draw: " + count("drawFor"));
    clearSamples();
    startSampling();
    drawFor(60, true, true);
    pauseSampling();
    trace("cacheAsBitmapMatrix draw: " + count("drawFor"));
    stopSampling();
  }
}
}
