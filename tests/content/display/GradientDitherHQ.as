package {
import tevix.display.*;
import tevix.geom.*;
// At 16 x 16 samples a gradient takes the float ramp and the 8 x 8 ordered
// dither: over a 256-pixel box pixel x lies at s = x / 256, so it shows
// floor(128 x / 255 + bayer[y & 7][x & 7] / 64) for a ramp from black to
// 0x808080 (Bayer matrix: first row 0 32 8 40 2 34 10 42, first column
// 0 48 12 60 3 51 15 63). Rows 4..11 of columns 96..111, worked out with
// that arithmetic in single precision.
public class GradientDitherHQ extends Sprite {
  public function GradientDitherHQ() {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix(); m.createGradientBox(256, 16);
    s.graphics.beginGradientFill("linear", [0, 0x808080], [1, 1], [0, 255], m);
    s.graphics.drawRect(0, 0, 256, 16);
    var b:BitmapData = new BitmapData(256, 16, false, 0xFF0000);
    b.drawWithQuality(s, null, null, null, null, false, "16x16");
    for (var y:int = 4; y < 12; y++) {
      var row:Array = [];
      for (var x:int = 96; x < 112; x++) row.push(b.getPixel(x, y) & 0xFF);
      trace(row.join(" "));
    }
  }
}
}
