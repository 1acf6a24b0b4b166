// qel: --frames 3
// Reflected and repeated linear, radial and focal gradients and a repeated
// bitmap whose own translations lie thousands of pixels away (past 0x8000
// twips either way), on shapes turned, scaled and placed at fractions,
// drawn plainly, cached and with a cacheAsBitmapMatrix: the GPU frame tests
// draw it in cpu and gpu mode and compare the pictures, so both modes map
// these fills alike (a ramp a pixel off shows inside the fills, where the
// colours change gently).
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

public class GpuWideSpreads extends Sprite {
  public function GpuWideSpreads() {
    var colours:Array = [0xff0000, 0x00ff00, 0x0000ff];
    var alphas:Array = [1, 1, 1];
    var ratios:Array = [0, 128, 255];
    var tiles:BitmapData = new BitmapData(8, 8, false, 0);
    for (var ty:int = 0; ty < 8; ty++)
      for (var tx:int = 0; tx < 8; tx++)
        tiles.setPixel(tx, ty, (tx * 32) << 16 | (ty * 32) << 8 | 0x40);
    var kinds:Array = ["linear", "radial", "focal", "bitmap"];
    var spreads:Array = ["reflect", "repeat"];
    var offsets:Array = [1980, -3020];
    var n:int = 0;
    for (var k:int = 0; k < kinds.length; k++)
      for (var i:int = 0; i < 2; i++)
        for (var o:int = 0; o < 2; o++) {
          var s:Shape = new Shape();
          var m:Matrix = new Matrix();
          if (kinds[k] == "bitmap") {
            m.createBox(1.5, 1.5, 0, offsets[o] + 0.25, offsets[1 - o]);
            s.graphics.beginBitmapFill(tiles, m, true, false);
          } else {
            m.createGradientBox(36, 30, 0.3, offsets[o], offsets[1 - o] * 0.5);
            s.graphics.beginGradientFill(kinds[k] == "linear" ? "linear" : "radial", colours, alphas, ratios, m,
                                         spreads[i], "rgb", kinds[k] == "focal" ? 0.6 : 0);
          }
          s.graphics.drawRect(0, 0, 60, 50);
          s.graphics.endFill();
          var holder:Sprite = new Sprite();
          holder.addChild(s);
          holder.x = 10.5 + (n % 6) * 88;
          holder.y = 10.25 + int(n / 6) * 110;
          if (o == 1) holder.rotation = 20;
          if (i == 1) holder.scaleX = 1.25;
          var way:int = n % 3;
          if (way == 1) holder.cacheAsBitmap = true;
          if (way == 2) { holder.cacheAsBitmap = true; holder.cacheAsBitmapMatrix = new Matrix(); }
          addChild(holder);
          n++;
        }
    trace("fills: " + numChildren);
  }
}
}
