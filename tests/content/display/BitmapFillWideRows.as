package {
import tevix.display.*;
import tevix.geom.*;
// Rows of hundreds of pixels of one smoothed, repeating bitmap fill (a 64 x 5
// bitmap scaled by 4, so every row crosses the bitmap's right edge and wraps
// six times), read back whole. Device-to-bitmap steps 0x4000; smoothed, the
// start moves back by nearest((65536 - 0x4000) / 2) = 24576: pixel (x, y)
// samples u = 0x4000 x - 24576, v = 0x4000 y - 24576, wrapped into the
// bitmap, with fx = (u >> 8) & 0xff, fy likewise, w00 = (256 - fy)(256 - fx)
// >> 8, w10 = fx(256 - fy) >> 8, w01 = fy(256 - fx) >> 8, w11 = 256 - the
// others, right and lower neighbours wrapping to column and row 0. Each line:
// a row, then per channel the sum of (x + 1) * value over its 400 pixels,
// then pixels 0, 131, 255, 256 and 399. Expected lines worked out with that
// arithmetic.
public class BitmapFillWideRows extends Sprite {
  public function BitmapFillWideRows() {
    var src:BitmapData = new BitmapData(64, 5, false, 0);
    for (var y:int = 0; y < 5; y++)
      for (var x:int = 0; x < 64; x++) {
        var r:int = (x * 37 + y * 91) & 255, g:int = ((x * 11) ^ (y * 53)) & 255, bl:int = (x * x + y * 7) & 255;
        src.setPixel(x, y, r << 16 | g << 8 | bl);
      }
    var s:Shape = new Shape();
    s.graphics.beginBitmapFill(src, new Matrix(4, 0, 0, 4, 0, 0), true, true);
    s.graphics.drawRect(0, 0, 400, 24);
    var b:BitmapData = new BitmapData(400, 24, false, 0xFF0000);
    b.draw(s);
    for each (y in [1, 2, 7, 13, 20, 23]) {
      var sr:Number = 0, sg:Number = 0, sb:Number = 0;
      for (x = 0; x < 400; x++) {
        var p:uint = b.getPixel(x, y);
        sr += (x + 1) * (p >> 16 & 255);
        sg += (x + 1) * (p >> 8 & 255);
        sb += (x + 1) * (p & 255);
      }
      var some:Array = [];
      for each (x in [0, 131, 255, 256, 399]) some.push(b.getPixel(x, y).toString(16));
      trace(y + " " + sr + " " + sg + " " + sb + " " + some.join(" "));
    }
  }
}
}
