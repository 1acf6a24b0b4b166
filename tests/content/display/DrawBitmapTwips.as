package {
import tevix.display.*;
import tevix.geom.*;
// A bitmap drawn into a bitmap is placed as the player holds a matrix: the
// translation in whole twips and, once rasterised, in whole device units
// (half pixels at the stage's factor 2, whole pixels at "low"), the scale
// and skew as floats. So a translation below a twip is the identity and
// copies the source as it is stored; a full turn (its skew is 2.4e-16, not 0
// as a float) and a scale of 1 + 1e-7 (the float 1 + 2^-23) are not, and
// compose the source over what is there as "layer" does. A bitmap lands on
// the same pixels as a shape filled with it, and as a Bitmap showing it
// drawn under the same matrix.
public class DrawBitmapTwips extends Sprite {
  private static function row(b:BitmapData, y:int):String {
    var a:Array = [];
    for (var x:int = 0; x < b.width; x++) a.push((b.getPixel32(x, y) >>> 0).toString(16));
    return a.join(" ");
  }
  private static function all(b:BitmapData):String {
    var a:Array = [];
    for (var y:int = 0; y < b.height; y++) a.push(row(b, y));
    return a.join(" | ");
  }

  public function DrawBitmapTwips() {
    var src:BitmapData = new BitmapData(3, 2, true, 0);
    src.setPixel32(0, 0, 0x80FF0000);
    src.setPixel32(1, 0, 0x4000FF00);
    src.setPixel32(2, 0, 0xFF0000FF);
    src.setPixel32(0, 1, 0x00000000);
    src.setPixel32(1, 1, 0xC0FFFFFF);
    src.setPixel32(2, 1, 0x20102030);
    var turn:Matrix = new Matrix();
    turn.rotate(Math.PI * 2);
    // Only a normal draw copies: "layer" composes the source over what is there.
    var over:BitmapData = new BitmapData(3, 2, true, 0x80336699);
    over.draw(src, null, null, "layer");
    var copies:Array = [["below a twip", new Matrix(1, 0, 0, 1, 0.04, -0.04)], ["a full turn", turn],
                        ["scale off by 1e-7", new Matrix(1 + 1e-7, 0, 0, 1, 0, 0)]];
    for each (var c:Array in copies) {
      for each (var q:String in [null, "low", "high"]) {
        var t:BitmapData = new BitmapData(3, 2, true, 0x80336699);
        if (q == null) t.draw(src, c[1]); else t.drawWithQuality(src, c[1], null, null, null, false, q);
        trace(c[0] + " at " + q + ": " + (all(t) == all(src) ? "copied" : all(t) == all(over) ? "composed" : all(t)));
      }
    }

    var normal:BitmapData = new BitmapData(3, 2, true, 0x80336699);
    normal.draw(src, null, null, "normal");
    trace("layer: " + all(over) + "; normal " + (all(normal) == all(src) ? "copied" : all(normal)));

    // The clip as given decides: the source's own bounds copy a larger
    // source as far as the target reaches; a clip beyond a source of the
    // target's size composes.
    var big:BitmapData = new BitmapData(4, 3, true, 0x40FF00FF);
    big.copyPixels(src, src.rect, new Point());
    var small:BitmapData = new BitmapData(3, 2, true, 0x80336699);
    small.draw(big, null, null, null, new Rectangle(0, 0, 4, 3));
    trace("larger source, clip its bounds: " + (all(small) == all(src) ? "copied" : all(small)));
    var beyond:BitmapData = new BitmapData(3, 2, true, 0x80336699);
    beyond.draw(src, null, null, null, new Rectangle(0, 0, 10, 10));
    trace("clip beyond the target: " + (all(beyond) == all(over) ? "composed" : all(beyond)));

    // Placed as a shape filled with the bitmap is, at every quality.
    var white:BitmapData = new BitmapData(6, 5, false, 0xFFFFFF);
    var fill:Shape = new Shape();
    fill.graphics.beginBitmapFill(white, null, false, false);
    fill.graphics.drawRect(0, 0, 6, 5);
    var places:Array = [["scaled 0.7 at 0.3,0.2", new Matrix(0.7, 0, 0, 0.7, 0.3, 0.2)],
                        ["half a pixel", new Matrix(1, 0, 0, 1, 0.5, 0.5)],
                        ["a quarter pixel", new Matrix(1, 0, 0, 1, 0.25, -0.25)]];
    for each (var p:Array in places) {
      for each (q in [null, "low", "high", "16x16"]) {
        var b:BitmapData = new BitmapData(8, 5, false, 0), s:BitmapData = b.clone();
        if (q == null) { b.draw(white, p[1]); s.draw(fill, p[1]); }
        else { b.drawWithQuality(white, p[1], null, null, null, false, q); s.drawWithQuality(fill, p[1], null, null, null, false, q); }
        trace(p[0] + " at " + q + ": " + (all(b) == all(s) ? "as the shape" : "bitmap " + all(b) + " / shape " + all(s)) +
              " (" + row(b, 0) + ")");
      }
    }
    // Drawn as a Bitmap showing it is drawn: the same device matrix, the
    // pixels 20 twips each. Scales and turns whose float and 16.16 forms
    // differ, at every quality, smoothed or not.
    var pattern:BitmapData = new BitmapData(7, 5, true, 0);
    for (var py:int = 0; py < 5; py++)
      for (var px:int = 0; px < 7; px++)
        pattern.setPixel32(px, py, (px * 37 + py * 11) & 1 ? 0xFFE03010 : 0x8020C0F0 + px * 0x1000 + py * 0x10);
    var shown:Bitmap = new Bitmap(pattern, "never");
    var turned:Matrix = new Matrix(1 / 3, 0, 0, 1 / 3, 1.15, 0.35);
    turned.rotate(0.4);
    turned.translate(3.7, 0.55);
    var matrices:Array = [["a third", new Matrix(1 / 3, 0, 0, 1 / 3, 0.35, 0.65)],
                          ["7.3 by 2.9", new Matrix(7.3, 0, 0, 2.9, -0.45, 0.15)],
                          ["turned a third", turned],
                          ["skewed", new Matrix(1.7, 0.3, -0.6, 1.1, 4.05, 0.95)]];
    for each (var mm:Array in matrices) {
      var same:Array = [];
      for each (q in [null, "low", "medium", "high", "16x16"]) {
        for each (var smooth:Boolean in [false, true]) {
          shown.smoothing = smooth;
          var viaData:BitmapData = new BitmapData(30, 20, true, 0x40102030), viaShown:BitmapData = viaData.clone();
          if (q == null) { viaData.draw(pattern, mm[1], null, null, null, smooth); viaShown.draw(shown, mm[1]); }
          else { viaData.drawWithQuality(pattern, mm[1], null, null, null, smooth, q);
                 viaShown.drawWithQuality(shown, mm[1], null, null, null, smooth, q); }
          var d:Object = viaData.compare(viaShown);
          same.push(q + (smooth ? " smoothed" : "") + (d is BitmapData ? " differs" : ""));
        }
      }
      trace(mm[0] + ": " + same.join(", "));
    }
  }
}
}
