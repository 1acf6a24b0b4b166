package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// A colour matrix that only scales alpha (by 0.5) into an opaque bitmap
// leaves the colours as they are, as a matrix that also adds a little alpha
// (and so takes the general path) does: an opaque pixel keeps 0xC08040, and
// the translucent 0x80FF8040 (stored 0x80804020) comes out as its colour
// unpremultiplied with the reciprocal 65280 / 128 = 510: 0xFF7F40. Into a
// transparent bitmap the stored bytes are scaled by 128 >> 8: 0x7F604020,
// read back as 0x7FC18040.
public class ColorMatrixOpaqueAlpha extends Sprite {
  public function ColorMatrixOpaqueAlpha() {
    var s:BitmapData = new BitmapData(2, 1, true, 0);
    s.setPixel32(0, 0, 0xFFC08040);
    s.setPixel32(1, 0, 0x80FF8040);
    for each (var m19:Number in [0, 0.0001]) {
      var d:BitmapData = new BitmapData(2, 1, false, 0);
      d.applyFilter(s, s.rect, new Point(), new ColorMatrixFilter([1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,0.5,m19]));
      trace("opaque, alpha offset " + m19 + ": " + d.getPixel32(0, 0).toString(16) + " " + d.getPixel32(1, 0).toString(16));
    }
    var t:BitmapData = new BitmapData(1, 1, true, 0);
    t.applyFilter(s, new Rectangle(0, 0, 1, 1), new Point(), new ColorMatrixFilter([1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,0.5,0]));
    trace("transparent: " + t.getPixel32(0, 0).toString(16));
  }
}
}
