package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// The shadow family blurs its 8-bit mask with the blur filter's kernel: a
// hidden drop shadow of distance 0, strength 1 and an opaque black colour
// has, pixel for pixel, the alpha a blur filter of the same sizes and
// quality gives the same source (fractional sizes, several passes, a
// vertical blur far taller than the source, whose mask is widened).
public class ShadowMaskBlur extends Sprite {
  public function ShadowMaskBlur() {
    var cases:Array = [[5.5, 3, 1], [5.5, 3, 2], [2, 9, 3], [1, 1, 1], [16, 16, 1], [3.25, 40, 1]];
    for each (var c:Array in cases) {
      var src:BitmapData = new BitmapData(30, 6, true, 0);
      var n:uint = 12345;
      for (var y:int = 1; y < 5; y++) for (var x:int = 3; x < 27; x++) { n = (n * 1103515245 + 12345) & 0x7fffffff; src.setPixel32(x, y, ((n >> 8) & 0xff) << 24 | 0x000000); }
      var a:BitmapData = new BitmapData(80, 100, true, 0);
      var b:BitmapData = new BitmapData(80, 100, true, 0);
      a.applyFilter(src, src.rect, new Point(20, 40), new DropShadowFilter(0, 0, 0, 1, c[0], c[1], 1, c[2], false, false, true));
      b.applyFilter(src, src.rect, new Point(20, 40), new BlurFilter(c[0], c[1], c[2]));
      var diff:int = 0, maxd:int = 0, nz:int = 0, first:String = "";
      for (y = 0; y < 100; y++) for (x = 0; x < 80; x++) {
        var pa:int = a.getPixel32(x, y) >>> 24, pb:int = b.getPixel32(x, y) >>> 24;
        if (pa) nz++;
        if (pa != pb) { if (!diff) first = " first (" + x + "," + y + ") " + pa + " vs " + pb; diff++; maxd = Math.max(maxd, Math.abs(pa - pb)); }
      }
      trace(c + ": " + (nz > 0 ? "drawn" : "empty") + ", differ " + diff + " max " + maxd + first);
    }
  }
}
}
