// qel: --frames 1
// Turned linear and radial gradients, each spread (pad, reflect, repeat)
// in RGB and linear RGB, filling more than their square: the GPU frame
// tests draw it in cpu and gpu mode and compare the pictures (a gradient
// sampled anywhere but at each pixel's corner, where the rasteriser takes
// its colours, moves every steep band and repeat seam by a pixel).
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

public class GpuGradientSpreads extends Sprite {
  public function GpuGradientSpreads() {
    var colours:Array = [0xff0000, 0x00ff00, 0x0000ff];
    var alphas:Array = [1, 1, 1];
    var ratios:Array = [0, 128, 255];
    var spreads:Array = ["pad", "reflect", "repeat"];
    var interpolations:Array = ["rgb", "linearRGB"];
    var types:Array = ["radial", "linear"];
    for (var t:int = 0; t < 2; t++)
      for (var k:int = 0; k < 2; k++)
        for (var i:int = 0; i < 3; i++) {
          var s:Shape = new Shape();
          var m:Matrix = new Matrix();
          m.createGradientBox(50, 40, 0.5, 0, 0);
          s.graphics.beginGradientFill(types[t], colours, alphas, ratios, m, spreads[i], interpolations[k], 0);
          s.graphics.drawRect(-20, -20, 90, 80);
          s.x = 30 + i * 100;
          s.y = 30 + k * 90 + t * 180;
          addChild(s);
        }
    trace("gradients: " + numChildren);
  }
}
}
