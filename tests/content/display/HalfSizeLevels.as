package {
import tevix.display.*;
import tevix.geom.*;
// A bitmap shown below half its size is drawn from its chain of half-size
// levels: each level averages 2 x 2 pixels of the one above, channel by
// channel, truncating. A level exists only under a level whose sides are
// both even and above 1. The levels are kept current when the BitmapData
// changes. A BitmapData drawn straight into another is not reduced.
// Values: the 4 x 4 picture's level 1 is 255, 0, 0, 63 and its level 2
// (255 + 0 + 0 + 63) / 4 = 79 (0x4f); one white pixel in 8 x 8 gives 63,
// 15 and 3 in every channel (premultiplied 0x03030303 reads back 03ffffff);
// 12 x 6 at 1/6 samples level 1 (6 x 3, no level 2) at (1, 1):
// (255 + 3 x 0) / 4 = 63 and (255 + 3 x 128) / 4 = 159.
public class HalfSizeLevels extends Sprite {
  private static function hex(v:uint):String { return v.toString(16); }

  // The picture of bd shown at scale s through a Bitmap, read back from a
  // w x h target.
  private static function shown(bd:BitmapData, s:Number, w:int, h:int, smooth:Boolean = false):String {
    var holder:Sprite = new Sprite();
    var bm:Bitmap = new Bitmap(bd);
    bm.smoothing = smooth;
    bm.scaleX = bm.scaleY = s;
    holder.addChild(bm);
    var out:BitmapData = new BitmapData(w, h, true, 0);
    out.draw(holder);
    var row:Array = [];
    for (var y:int = 0; y < h; y++)
      for (var x:int = 0; x < w; x++) row.push(hex(out.getPixel32(x, y)));
    return row.join(" ");
  }

  public function HalfSizeLevels() {
    // Top-left 2 x 2 white and (3, 3) white on black.
    var a:BitmapData = new BitmapData(4, 4, false, 0);
    a.fillRect(new Rectangle(0, 0, 2, 2), 0xFFFFFF);
    a.setPixel(3, 3, 0xFFFFFF);
    trace("4x4 at 1/4: " + shown(a, 0.25, 1, 1));
    trace("4x4 at 1/2: " + shown(a, 0.5, 2, 2));
    trace("4x4 at 1/2 smoothed: " + shown(a, 0.5, 2, 2, true));
    trace("4x4 at 3/4: " + shown(a, 0.75, 3, 3));
    // Written after it was shown: the levels follow.
    a.setPixel(2, 2, 0xFFFFFF);
    trace("4x4 changed at 1/2: " + shown(a, 0.5, 2, 2));
    // One white pixel in 8 x 8: 63, then 15, then 3 in every channel.
    var t:BitmapData = new BitmapData(8, 8, true, 0);
    t.setPixel32(7, 7, 0xFFFFFFFF);
    trace("8x8 at 1/8: " + shown(t, 0.125, 1, 1));
    trace("8x8 at 1/4: " + shown(t, 0.25, 2, 2));
    // An odd side has no level: the full picture is sampled.
    var odd:BitmapData = new BitmapData(5, 5, false, 0);
    odd.setPixel(2, 2, 0xFF0000);
    trace("5x5 at 1/5: " + shown(odd, 0.2, 1, 1));
    // 12 x 6 has one level of 6 x 3, whose 3 rows stop the chain: at 1/6
    // its pixel (1, 1) is sampled, the average of a white and three navy.
    var wide:BitmapData = new BitmapData(12, 6, false, 0x000080);
    wide.setPixel(2, 2, 0xFFFFFF);
    trace("12x6 at 1/6: " + shown(wide, 1 / 6, 2, 1));
    // A bitmap fill of the BitmapData takes its levels too.
    var filled:Shape = new Shape();
    filled.graphics.beginBitmapFill(a, new Matrix(0.5, 0, 0, 0.5), false, false);
    filled.graphics.drawRect(0, 0, 2, 2);
    var fo:BitmapData = new BitmapData(2, 2, false, 0x123456);
    fo.draw(filled);
    trace("fill at 1/2: " + hex(fo.getPixel32(0, 0)) + " " + hex(fo.getPixel32(1, 1)));
    // Drawn straight into another BitmapData: not reduced.
    var direct:BitmapData = new BitmapData(1, 1, false, 0x123456);
    direct.draw(a, new Matrix(0.25, 0, 0, 0.25));
    trace("4x4 drawn at 1/4: " + hex(direct.getPixel32(0, 0)));
  }
}
}
