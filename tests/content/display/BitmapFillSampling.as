package {
import tevix.display.*;
import tevix.geom.*;
// A repeating 4 x 4 bitmap fill scaled by 4, read back at interior pixels.
// The device-to-bitmap steps are 0x4000; smoothed, the start moves back by
// nearest((65536 - 0x4000) / 2) = 24576, so pixel x samples u = 0x4000 x -
// 24576, weights from fx = (u >> 8) & 0xff and fy likewise:
// w00 = (256 - fy)(256 - fx) >> 8, w10 = fx(256 - fy) >> 8,
// w01 = fy(256 - fx) >> 8, w11 = 256 - the others, right and lower
// neighbours wrapping to column and row 0; unsmoothed, the start moves
// forward by nearest(0x4000 / 2) (pixel centres). Expected rows worked out
// with that arithmetic.
public class BitmapFillSampling extends Sprite {
  public function BitmapFillSampling() {
    var pat:Array = [[0,255,60,200],[255,0,120,30],[90,10,250,170],[40,220,5,135]];
    var src:BitmapData = new BitmapData(4, 4, false, 0);
    for (var y:int = 0; y < 4; y++) for (var x:int = 0; x < 4; x++) src.setPixel(x, y, pat[y][x] * 0x10101);
    for each (var smooth:Boolean in [true, false]) {
      var s:Shape = new Shape();
      s.graphics.beginBitmapFill(src, new Matrix(4, 0, 0, 4, 0, 0), true, smooth);
      s.graphics.drawRect(0, 0, 16, 16);
      var b:BitmapData = new BitmapData(16, 16, false, 0xFF0000);
      b.draw(s);
      for each (y in [2, 5, 9, 14]) {
        var row:Array = [];
        for (x = 2; x < 16; x++) row.push(b.getPixel(x, y) & 0xFF);
        trace(y + " " + row.join(" "));
      }
    }
  }
}
}
