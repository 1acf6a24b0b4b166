package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

// Drawn gradients whose matrices flatten the plane (of four flat bands, a
// 40-pixel square, read back along the middle row as the band shown). A
// linear one with no vertical scale is opened to a vertical scale of 1, so
// its ramp runs across the square as it would with any: also when the
// matrix also turns its horizontal axis a little (b or c not 0). A plain
// radial one with its axes unturned has its zero scale opened to 0.000001
// (the square lies all but on its axis: beyond the last band). Any other
// flat matrix (a linear one flat in x, a radial one also skewed) maps by the
// identity: the square lies near the middle of the gradient (band 2 of the
// linear ramp, band 0 of the radial one). A repeated 8 x 8 bitmap by a flat
// matrix maps by the identity too: texel (x, y) at pixel (x, y), wrapped
// (read as column and row along row 3).
public class DegenerateFillMappings extends Sprite {
  public function DegenerateFillMappings() {
    var colours:Array = [], alphas:Array = [], ratios:Array = [];
    for (var k:int = 0; k < 4; k++) {
      colours.push(0x40 | (32 * (k + 1)) << 16, 0x40 | (32 * (k + 1)) << 16);
      alphas.push(1, 1);
      ratios.push(64 * k, 64 * k + 63);
    }
    var s:Number = 40 / 1638.4;
    var cases:Array = [["linear", new Matrix(s, 0, 0, 0, 20, 20)], ["linear", new Matrix(s, 0.01, 0, 0, 20, 20)],
                       ["linear", new Matrix(s, 0, 0.01, 0, 20, 20)], ["linear", new Matrix(0, 0, 0, s, 20, 20)],
                       ["radial", new Matrix(s, 0, 0, 0, 20, 20)], ["radial", new Matrix(s, 0.01, 0, 0, 20, 20)],
                       ["radial", new Matrix(s, 0, 0.01, 0, 20, 20)]];
    for each (var c:Array in cases) {
      var shape:Shape = new Shape();
      shape.graphics.beginGradientFill(c[0], colours, alphas, ratios, c[1]);
      shape.graphics.drawRect(0, 0, 40, 40);
      shape.graphics.endFill();
      var b:BitmapData = new BitmapData(40, 40, false, 0xFF);
      b.draw(shape);
      var row:Array = [];
      for (var x:int = 2; x < 40; x += 5) {
        var p:uint = b.getPixel(x, 20);
        row.push((p & 0xFF) != 0x40 ? "-" : String(((p >> 16) >> 5) - 1));
      }
      var m:Matrix = c[1];
      trace(c[0] + " b " + m.b + " c " + m.c + " d " + (m.d ? "s" : 0) + ": " + row.join(" "));
    }
    var tiles:BitmapData = new BitmapData(8, 8, false, 0);
    for (var ty:int = 0; ty < 8; ty++)
      for (var tx:int = 0; tx < 8; tx++)
        tiles.setPixel(tx, ty, (tx * 32) << 16 | (ty * 32) << 8 | 0x40);
    for each (var flat:Matrix in [new Matrix(0, 0, 0, 0, 0, 0), new Matrix(2, 1, 4, 2, 5, 5)]) {
      shape = new Shape();
      shape.graphics.beginBitmapFill(tiles, flat, true, false);
      shape.graphics.drawRect(0, 0, 40, 40);
      shape.graphics.endFill();
      b = new BitmapData(40, 40, false, 0xFF);
      b.draw(shape);
      row = [];
      for (x = 0; x < 12; x++) {
        p = b.getPixel(x, 3);
        row.push(((p >> 21) & 7) + "," + ((p >> 13) & 7));
      }
      trace("bitmap " + flat.a + " " + flat.b + " " + flat.c + " " + flat.d + ": " + row.join(" "));
    }
  }
}
}
