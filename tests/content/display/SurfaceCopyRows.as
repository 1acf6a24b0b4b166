package {
import tevix.display.*;
import tevix.geom.*;
// Copies between BitmapData of both kinds go row by row as the surface copy
// does: an opaque source gains alpha 0xff, a premultiplied one is copied onto
// a transparent destination (or composited over it with mergeAlpha) and always
// composited over an opaque destination; the alpha bitmap scales every
// channel by a / 256, truncating, and source-over is s + (d x (256 - a)) >> 8.
// Colour transforms: tables of (offset x 256 + i x multiplier) >> 8, alpha 0
// stays 0 whatever the offset, alpha alone scales the premultiplied words
// with the multiplier held to 0..1. Scrolls leave the uncovered strips.
public class SurfaceCopyRows extends Sprite {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  public function SurfaceCopyRows() {
    var src:BitmapData = new BitmapData(100, 100, false, 0);
    for (var x:int = 0; x < 100; x++) src.setPixel(x, 0, x);
    var dst:BitmapData = new BitmapData(100, 100, false, 0xFFFFFF);
    dst.copyPixels(src, src.rect, new Point(-10, 0));
    trace("left clip: " + dst.getPixel(0, 0) + " " + dst.getPixel(89, 0) + " " + hex(dst.getPixel(90, 0)));
    var a:BitmapData = new BitmapData(4, 1, true, 0x80FF0000);
    var b:BitmapData = new BitmapData(4, 1, true, 0xFF0000FF);
    b.copyPixels(a, a.rect, new Point(0, 0));
    trace("argb copy: " + hex(b.getPixel32(0, 0)));
    b.fillRect(b.rect, 0xFF0000FF);
    b.copyPixels(a, a.rect, new Point(0, 0), null, null, true);
    trace("argb merge: " + hex(b.getPixel32(0, 0)));
    var o:BitmapData = new BitmapData(4, 1, false, 0xFF0000);
    var m:BitmapData = new BitmapData(4, 1, true, 0x80000000);
    m.setPixel32(1, 0, 0); m.setPixel32(2, 0, 0xFF000000);
    var od:BitmapData = new BitmapData(4, 1, false, 0x0000FF);
    od.copyPixels(o, o.rect, new Point(0, 0), m, new Point(0, 0));
    trace("masked opaque: " + hex(od.getPixel32(0, 0)) + " " + hex(od.getPixel32(1, 0)) + " " + hex(od.getPixel32(2, 0)));
    var od2:BitmapData = new BitmapData(4, 1, false, 0x0000FF);
    od2.copyPixels(o, o.rect, new Point(0, 0), m, new Point(0, 0), true);
    trace("masked opaque merge: " + hex(od2.getPixel32(0, 0)) + " " + hex(od2.getPixel32(1, 0)));
    var ad:BitmapData = new BitmapData(4, 1, true, 0x400000FF);
    ad.copyPixels(a, a.rect, new Point(0, 0), m, new Point(0, 0));
    trace("masked argb: " + hex(ad.getPixel32(0, 0)) + " " + hex(ad.getPixel32(1, 0)) + " " + hex(ad.getPixel32(2, 0)));
    var ad2:BitmapData = new BitmapData(4, 1, true, 0x400000FF);
    ad2.copyPixels(a, a.rect, new Point(0, 0), m, new Point(0, 0), true);
    trace("masked argb merge: " + hex(ad2.getPixel32(0, 0)) + " " + hex(ad2.getPixel32(1, 0)) + " " + hex(ad2.getPixel32(2, 0)));
    var t:BitmapData = new BitmapData(2, 1, true, 0);
    t.setPixel32(1, 0, 0x80808080);
    t.colorTransform(t.rect, new ColorTransform(1, 1, 1, 1, 0, 0, 0, 255));
    trace("alpha offset: " + hex(t.getPixel32(0, 0)) + " " + hex(t.getPixel32(1, 0)));
    var c:BitmapData = new BitmapData(2, 1, false, 0x858585);
    c.colorTransform(c.rect, new ColorTransform(0.5, 1, 2, 1, 0, 10, -20, 0));
    trace("table: " + hex(c.getPixel32(0, 0)));
    var c2:BitmapData = new BitmapData(2, 1, true, 0xFFFF0000);
    c2.colorTransform(c2.rect, new ColorTransform(1, 1, 1, 0.5, 0, 0, 0, 0));
    trace("alpha only: " + hex(c2.getPixel32(0, 0)));
    var c3:BitmapData = new BitmapData(2, 1, true, 0x80FF0000);
    c3.colorTransform(c3.rect, new ColorTransform(1, 1, 1, 2, 0, 0, 0, 0));
    trace("alpha times 2: " + hex(c3.getPixel32(0, 0)));
    var o2:BitmapData = new BitmapData(2, 1, false, 0x0000FF);
    o2.copyPixels(a, a.rect, new Point(0, 0));
    trace("argb onto opaque: " + hex(o2.getPixel32(0, 0)));
    var s:BitmapData = new BitmapData(1, 10, false, 0);
    for (var y:int = 0; y < 10; y++) s.setPixel(0, y, y);
    s.scroll(0, 5);
    var r:Array = []; for (y = 0; y < 10; y++) r.push(s.getPixel(0, y));
    trace("scroll 0,5: " + r.join(" "));
    var s2:BitmapData = new BitmapData(6, 1, false, 0);
    for (x = 0; x < 6; x++) s2.setPixel(x, 0, x);
    s2.scroll(-2, 0);
    r = []; for (x = 0; x < 6; x++) r.push(s2.getPixel(x, 0));
    trace("scroll -2,0: " + r.join(" "));
    s2.scroll(3, 7);
    r = []; for (x = 0; x < 6; x++) r.push(s2.getPixel(x, 0));
    trace("scroll 3,7: " + r.join(" "));
    s2.scroll(10, 0);
    r = []; for (x = 0; x < 6; x++) r.push(s2.getPixel(x, 0));
    trace("scroll 10,0: " + r.join(" "));
  }
}
}
