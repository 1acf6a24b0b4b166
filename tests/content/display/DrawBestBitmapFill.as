package {
import tevix.display.*;
import tevix.geom.*;
// "best" asks bitmaps to be smoothed where they may be, but smoothing is the
// fill's own choice: a shape filled with a black-and-white pair of pixels
// stretched four times keeps its two values, pixel for pixel, when its fill
// is unsmoothed (x < 4 black, the rest white), at "best" as at "medium";
// a smoothed fill blends between them at the pixel centres:
// u = (x + 0.5) / 4 - 0.5, clamped to the pair, times 255 gives
// 0 0 32 96 159 223 255 255.
// A bitmap source itself is smoothed at "best" (the smoothing it adds),
// not at "medium" with smoothing false.
public class DrawBestBitmapFill extends Sprite {
  private static function row(b:BitmapData, n:int):Array {
    var a:Array = [];
    for (var x:int = 0; x < n; x++) a.push(b.getPixel(x, 1) & 0xFF);
    return a;
  }
  private static function near(got:Array, want:Array, tolerance:int):String {
    for (var i:int = 0; i < want.length; i++)
      if (Math.abs(got[i] - want[i]) > tolerance) return "off (" + got.join(" ") + " for " + want.join(" ") + ")";
    return "ok";
  }

  public function DrawBestBitmapFill() {
    var pair:BitmapData = new BitmapData(2, 1, false, 0);
    pair.setPixel(1, 0, 0xFFFFFF);
    var sharp:Array = [0, 0, 0, 0, 255, 255, 255, 255];
    var blended:Array = [0, 0, 32, 96, 159, 223, 255, 255];
    for each (var q:String in ["medium", "best", "16x16linear"]) {
      var lines:Array = [];
      for each (var smooth:Boolean in [false, true]) {
        var shape:Shape = new Shape();
        shape.graphics.beginBitmapFill(pair, new Matrix(4, 0, 0, 4), false, smooth);
        shape.graphics.drawRect(0, 0, 8, 4);
        var into:BitmapData = new BitmapData(8, 4, false, 0xFF0000);
        into.drawWithQuality(shape, null, null, null, null, false, q);
        lines.push((smooth ? "smoothed fill " : "unsmoothed fill ") + near(row(into, 8), smooth ? blended : sharp, smooth ? 3 : 0));
      }
      var direct:BitmapData = new BitmapData(8, 4, false, 0xFF0000);
      direct.drawWithQuality(pair, new Matrix(4, 0, 0, 4), null, null, null, false, q);
      lines.push("bitmap source " + near(row(direct, 8), q == "best" ? blended : sharp, q == "best" ? 3 : 0));
      trace(q + ": " + lines.join(", "));
    }
  }
}
}
