package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// One pass of the box blur over a single opaque pixel in a transparent row
// spreads it by the blur size's weights: size 2 gives 16, 32, 16 of 64
// (alpha 64, 128, 64), size 3 a plain box of three (85 each), size 4 gives
// 8, 16, 16, 16, 8 of 64 (32, 64, 64, 64, 32). A window of transparent
// pixels stays exactly 0. The grown rectangle: blurX 4 at quality 1 reaches
// (lrint(4 + 1) >> 1) = 2 pixels a side, at quality 3 (lrint(4 x 2.7 + 1)
// >> 1) = 6; blurY 1 still reaches 1 and 2.
public class BlurWeights extends Sprite {
  private static function spread(size:Number):String {
    var row:BitmapData = new BitmapData(11, 1, true, 0);
    row.setPixel32(5, 0, 0xFFFFFFFF);
    var out:BitmapData = new BitmapData(11, 1, true, 0xFF0000FF);
    out.applyFilter(row, row.rect, new Point(0, 0), new BlurFilter(size, 1, 1));
    var a:Array = [];
    for (var x:int = 0; x < 11; x++) a.push(out.getPixel32(x, 0) >>> 24);
    return a.join(" ");
  }
  private static function within(got:String, want:Array):String {
    var g:Array = got.split(" ");
    for (var i:int = 0; i < want.length; i++)
      if (Math.abs(int(g[i]) - want[i]) > 1) return "off (" + got + " for " + want.join(" ") + ")";
    return "ok";
  }

  public function BlurWeights() {
    trace("size 2: " + within(spread(2), [0, 0, 0, 0, 64, 128, 64, 0, 0, 0, 0]));
    trace("size 3: " + within(spread(3), [0, 0, 0, 0, 85, 85, 85, 0, 0, 0, 0]));
    trace("size 4: " + within(spread(4), [0, 0, 0, 32, 64, 64, 64, 32, 0, 0, 0]));
    trace("far ends exactly 0: " + spread(4).split(" ").slice(0, 2).join(" ") + " " + spread(4).split(" ").slice(9).join(" "));
    var b:BitmapData = new BitmapData(10, 10, false, 0);
    trace("grown q1: " + b.generateFilterRect(b.rect, new BlurFilter(4, 1, 1)));
    trace("grown q3: " + b.generateFilterRect(b.rect, new BlurFilter(4, 1, 3)));
  }
}
}
