package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.filters.BlurFilter;
import tevix.filters.DisplacementMapFilter;
import tevix.geom.Point;
// An opaque BitmapData has no alpha: whatever an operation writes into one
// (a translucent threshold colour, a dissolve of itself with a translucent
// colour, a displacement whose weights round below full, a filter over a
// transparent source) reads back with alpha 0xFF. Each line lists the
// alphas read over the whole bitmap.
public class OpaqueBitmapAlpha extends Sprite {
  private static function alphas(b:BitmapData):String {
    var seen:Object = {};
    for (var y:int = 0; y < b.height; y++)
      for (var x:int = 0; x < b.width; x++)
        seen[(b.getPixel32(x, y) >>> 24).toString(16)] = true;
    var k:Array = [];
    for (var s:String in seen)
      k.push(s);
    k.sort();
    return k.join(",");
  }
  public function OpaqueBitmapAlpha() {
    var half:BitmapData = new BitmapData(16, 16, true, 0x80FF0000);
    var origin:Point = new Point(0, 0);
    var a:BitmapData = new BitmapData(16, 16, false, 0x00FF00);
    a.threshold(half, a.rect, origin, ">", 0, 0x80112233, 0xFFFFFFFF, false);
    trace("threshold hit " + alphas(a));
    a = new BitmapData(16, 16, false, 0x00FF00);
    a.threshold(half, a.rect, origin, "<", 0, 0x80112233, 0xFFFFFFFF, true);
    trace("threshold copied " + alphas(a));
    var b:BitmapData = new BitmapData(16, 16, false, 0x00FF00);
    b.pixelDissolve(b, b.rect, origin, 7, 200, 0x40123456);
    trace("dissolve itself " + alphas(b));
    b = new BitmapData(16, 16, false, 0x00FF00);
    b.pixelDissolve(half, b.rect, origin, 7, 200, 0);
    trace("dissolve other " + alphas(b));
    var map:BitmapData = new BitmapData(16, 16, false, 0);
    for (var y:int = 0; y < 16; y++)
      for (var x:int = 0; x < 16; x++)
        map.setPixel(x, y, ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 13 + y * 29) & 0xFF) << 8);
    for each (var mode:String in ["wrap", "clamp", "ignore", "color"]) {
      var c:BitmapData = new BitmapData(16, 16, false, 0x336699);
      c.noise(3);
      c.applyFilter(c, c.rect, origin, new DisplacementMapFilter(map, origin, 1, 2, 3.3, -2.7, mode, 0x123456, 0.5));
      trace("displace " + mode + " " + alphas(c));
    }
    var d:BitmapData = new BitmapData(16, 16, false, 0x336699);
    d.applyFilter(half, half.rect, origin, new BlurFilter(4, 4, 1));
    trace("blur of transparent " + alphas(d));
    var e:BitmapData = new BitmapData(16, 16, false, 0x336699);
    e.applyFilter(half, half.rect, origin, new DisplacementMapFilter(map, origin, 1, 2, 5.5, 4.5, "color", 0x123456, 0.25));
    trace("displace transparent " + alphas(e));
  }
}
}
