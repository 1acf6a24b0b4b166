package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
// A gradient stop's alpha becomes a byte toward zero: trunc(alpha x 100 / 100
// x 255). Both stops alike, so every ramp entry holds that alpha, read back
// from a transparent BitmapData the gradient is drawn into.
public class GradientStopAlpha extends Sprite {
  public function GradientStopAlpha() {
    var out:Array = [];
    for each (var alpha:Number in [0.3, 0.5, 1, 0.01, 0.999, 0, 0.7, 1.5, -1]) {
      var s:Shape = new Shape();
      var m:Matrix = new Matrix();
      m.createGradientBox(8, 8);
      s.graphics.beginGradientFill("linear", [0xFF0000, 0xFF0000], [alpha, alpha], [0, 255], m);
      s.graphics.drawRect(0, 0, 8, 8);
      var bd:BitmapData = new BitmapData(8, 8, true, 0);
      bd.draw(s);
      out.push(alpha + ":" + (bd.getPixel32(4, 4) >>> 24));
    }
    trace(out.join(" "));
  }
}
}
