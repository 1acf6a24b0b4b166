package {
import tevix.display.*;
import tevix.geom.*;
// A Bitmap is drawn one to one when it is unrotated, unmirrored and each
// scale lies within 0.000152587890625 twips per twip of factor / 20, the
// device units per twip (4 units a pixel at "high", 2 at "medium", 1 at
// "low"): in relative terms 0.305% at "low", 0.153% at "medium", 0.076% at
// "high". Then its pixels keep exactly their size; otherwise they are
// sampled under the scale. A 2000-pixel ramp (pixel i holds i), "never"
// snapping, shows at pixel 1990 either 1990 or, sampled at the pixel's
// centre, floor(1990.5 / s): 1.0031 at "low" 1984, 0.9969 1996; 1.0016 at
// "medium" 1987, 0.9984 1993; 1.0008 at "high" 1988, 0.9992 1992.
// Smoothing: a smoothed one-to-one Bitmap at 2.25 px (not snapped: "never")
// is sampled bilinearly between its pixels' centres: of a ramp 00 40 80 C0
// pixel 3 shows 0.25 x 00 + 0.75 x 40 = 30, then 70, B0, and the partly
// covered end pixels 0.75 of 00 and 0.25 of C0 over red (40 00 00 and
// F0 30 30). At "medium"
// 2.25 px is 4.5 device units, rounded to 4 (2 px): a pixel-exact copy, not
// smoothed.
// "best" smooths the bitmaps that ask for it (a shape's smoothed fill, a
// smoothed Bitmap) and a BitmapData source drawn, but neither a shape's
// unsmoothed fill nor an unsmoothed Bitmap: scaled 1.5, nearest gives
// 00 40 40 80 C0 C0, smoothed 00 20 4A 75 A0 C0.
public class BitmapOneToOne extends Sprite {
  private static function row(b:BitmapData, from:int, to:int):String {
    var a:Array = [];
    for (var x:int = from; x < to; x++) a.push(b.getPixel(x, 0).toString(16));
    return a.join(" ");
  }

  public function BitmapOneToOne() {
    var wide:BitmapData = new BitmapData(2000, 1, true, 0);
    for (var i:int = 0; i < 2000; i++) wide.setPixel32(i, 0, 0xFF000000 | i);
    var cases:Array = [["low", [1.003, 1.0031, 0.997, 0.9969]], ["medium", [1.0015, 1.0016, 0.9985, 0.9984]],
                       ["high", [1.0007, 1.0008, 0.9993, 0.9992]]];
    for each (var c:Array in cases) {
      var line:Array = [];
      for each (var s:Number in c[1]) {
        var k:Bitmap = new Bitmap(wide, "never");
        k.scaleX = s;
        var kh:Sprite = new Sprite();
        kh.addChild(k);
        var into:BitmapData = new BitmapData(2010, 1, true, 0);
        into.drawWithQuality(kh, null, null, null, null, false, c[0]);
        line.push(s + " shows " + (into.getPixel(1990, 0) & 0xFFFF));
      }
      trace(c[0] + ": " + line.join(", "));
    }

    for each (var transparent:Boolean in [true, false]) {
      var ramp:BitmapData = new BitmapData(4, 1, transparent, 0);
      for (i = 0; i < 4; i++) ramp.setPixel32(i, 0, 0xFF000000 | (i * 64) * 0x10101);
      for each (var q:String in ["medium", "high"]) {
        var b:Bitmap = new Bitmap(ramp, "never", true);
        b.x = 2.25;
        var h:Sprite = new Sprite();
        h.addChild(b);
        var t:BitmapData = new BitmapData(8, 1, false, 0xFF0000);
        t.drawWithQuality(h, null, null, null, null, false, q);
        trace("smoothed at 2.25, " + (transparent ? "transparent" : "opaque") + ", " + q + ": " + row(t, 1, 8));
      }
    }

    var src:BitmapData = new BitmapData(4, 1, false, 0);
    for (i = 0; i < 4; i++) src.setPixel(i, 0, (i * 64) * 0x10101);
    for each (var smooth:Boolean in [false, true]) {
      var sh:Shape = new Shape();
      sh.graphics.beginBitmapFill(src, new Matrix(1.5, 0, 0, 1, 0, 0), false, smooth);
      sh.graphics.drawRect(0, 0, 6, 1);
      var bm:Bitmap = new Bitmap(src, "never", smooth);
      bm.scaleX = 1.5;
      var holder:Sprite = new Sprite();
      holder.addChild(bm);
      var out:Array = [];
      for each (var what:Array in [["shape", sh], ["Bitmap", holder], ["BitmapData", src]]) {
        var o:BitmapData = new BitmapData(6, 1, false, 0xFF0000);
        o.drawWithQuality(IBitmapDrawable(what[1]), what[1] == src ? new Matrix(1.5, 0, 0, 1, 0, 0) : null, null, null,
                          null, what[1] == src ? smooth : false, "best");
        out.push(what[0] + " " + row(o, 0, 6));
      }
      trace("best, " + (smooth ? "smoothing asked" : "no smoothing asked") + ": " + out.join(", "));
    }
  }
}
}
