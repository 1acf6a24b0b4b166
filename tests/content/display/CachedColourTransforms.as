// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.filters.BlurFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
// A cached sprite's colour transform: one that only scales alpha is applied
// to its picture as it is composited (the half-white square and the box
// under it fade as one), any other colours each shape as it is drawn into
// the picture, which then looks as the sprite drawn without a cache; the
// same for a picture kept in a cacheAsBitmapMatrix's space. The
// sprite: an opaque 0x4080c0 box, a white square of alpha 0.5 on it, drawn
// into a white bitmap. Worked per channel (c: colour, a: alpha):
//   per shape: box  c' = c m + o, over white: c' A + 255 (1 - A)
//              square on it: s' (A / 2) + box (1 - A / 2)
//   as one:    picture = 255 / 2 + c / 2, then c' = pic m + o, over white.
// The red transform (0.5, +50, alpha 0.6): box (152, 179, 217), square
// (160, 201, 228), with or without the cache. Alpha 0.6 alone: box (140,
// 179, 217); square per shape (175, 201, 228), as one (198, 217, 236).
// Each channel is traced as its distance from the worked value (at most 2:
// "ok").
public class CachedColourTransforms extends Sprite {
  private static function near(got:uint, want:Array):String {
    var out:String = "";
    for (var i:int = 0; i < 3; i++) {
      var c:int = (got >> (16 - 8 * i)) & 0xff;
      out += Math.abs(c - want[i]) <= 2 ? "ok " : (c + "/" + want[i] + " ");
    }
    return out;
  }

  public function CachedColourTransforms() {
    var cases:Array = [
      ["red, drawn", false, new ColorTransform(0.5, 1, 1, 0.6, 50, 0, 0, 0), [152, 179, 217], [160, 201, 228]],
      ["red, cached", true, new ColorTransform(0.5, 1, 1, 0.6, 50, 0, 0, 0), [152, 179, 217], [160, 201, 228]],
      ["alpha, drawn", false, new ColorTransform(1, 1, 1, 0.6), [140, 179, 217], [175, 201, 228]],
      ["alpha, cached", true, new ColorTransform(1, 1, 1, 0.6), [140, 179, 217], [198, 217, 236]],
      ["red, in a matrix's space", "matrix", new ColorTransform(0.5, 1, 1, 0.6, 50, 0, 0, 0), [152, 179, 217],
       [160, 201, 228]],
      ["alpha, in a matrix's space", "matrix", new ColorTransform(1, 1, 1, 0.6), [140, 179, 217], [198, 217, 236]],
    ];
    for (var i:int = 0; i < cases.length; i++) {
      var k:Array = cases[i];
      var holder:Sprite = new Sprite();
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0x4080c0);
      s.graphics.drawRect(0, 0, 40, 40);
      s.graphics.endFill();
      s.graphics.beginFill(0xffffff, 0.5);
      s.graphics.drawRect(10, 10, 20, 20);
      s.graphics.endFill();
      s.x = 5;
      s.y = 5;
      s.transform.colorTransform = k[2];
      if (k[1] == "matrix")
        s.cacheAsBitmapMatrix = new Matrix();
      s.cacheAsBitmap = k[1] != false;
      holder.addChild(s);
      holder.x = 10 + 60 * i;
      holder.y = 10;
      addChild(holder);
      var b:BitmapData = new BitmapData(50, 50, false, 0xffffff);
      b.draw(holder);
      trace(k[0] + ": box " + near(b.getPixel(8, 8), k[3]) + "square " + near(b.getPixel(25, 25), k[4]));
    }
  }
}
}
