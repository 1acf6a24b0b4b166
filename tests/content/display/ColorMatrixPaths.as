package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// The colour matrix filter's three paths, told apart by their arithmetic
// on the pixel (200, 100, 50):
// - grey rows (0.3086, 0.6094, 0.082) run in 11-bit fixed point:
//   200 x 632 + 100 x 1248 + 50 x 168 = 259600, >> 11 gives 126 (in double
//   precision it would round 126.76 to 127);
// - a row weighing more than 32000 / 2048 sends the whole matrix to double
//   precision: the grey rows then give 127, the red row (16 x red) clamps
//   to 255;
// - only alpha scaled by 0.5: each stored byte times 128 >> 8, alpha 127;
//   by 1.5 (fixed point) alpha stays 255;
// - a transparent pixel takes the offsets' colour: red offset 255 and
//   alpha offset 255 make it opaque red, in an opaque bitmap too.
public class ColorMatrixPaths extends Sprite {
  private static const GREY:Array = [0.3086, 0.6094, 0.082, 0, 0];
  private static function hex(v:uint):String { return v.toString(16); }
  private static function run(src:BitmapData, m:Array, transparent:Boolean = false):BitmapData {
    var out:BitmapData = new BitmapData(src.width, src.height, transparent, 0xFF00FF00);
    out.applyFilter(src, src.rect, new Point(0, 0), new ColorMatrixFilter(m));
    return out;
  }

  public function ColorMatrixPaths() {
    var p:BitmapData = new BitmapData(1, 1, false, 0xC86432);
    trace("fixed grey: " + hex(run(p, GREY.concat(GREY, GREY, [0, 0, 0, 1, 0])).getPixel(0, 0)));
    trace("double grey: " + hex(run(p, [16, 0, 0, 0, 0].concat(GREY, GREY, [0, 0, 0, 1, 0])).getPixel(0, 0)));
    var id:Array = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0];
    var t:BitmapData = new BitmapData(1, 1, true, 0xFFC86432);
    trace("alpha 0.5: " + hex(run(t, id.concat([0, 0, 0, 0.5, 0]), true).getPixel32(0, 0) >>> 24));
    trace("alpha 1.5: " + hex(run(t, id.concat([0, 0, 0, 1.5, 0]), true).getPixel32(0, 0) >>> 24));
    trace("identity: " + hex(run(p, id.concat([0, 0, 0, 1, 0])).getPixel(0, 0)));
    var clear:BitmapData = new BitmapData(1, 1, true, 0);
    var red:Array = [0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255];
    trace("transparent to red: " + hex(run(clear, red, true).getPixel32(0, 0)) + ", opaque " + hex(run(clear, red).getPixel32(0, 0)));
  }
}
}
