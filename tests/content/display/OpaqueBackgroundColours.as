// qel: --frames 1
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
// An opaque background is its colour as set, fully opaque, whatever the
// object's colour transform: the transform colours what is drawn over it,
// drawn directly or cached alike. The sprite: a 0x4080c0 square at
// (10, 10, 10, 10) and a speck at the origin, so that its bounds (0..20)
// hold background with nothing over it at (5, 5); background 0xff0000.
// Worked per channel: c' = (c x mul >> 8) + offset, clamped; alpha a' =
// 255 x aMul >> 8, premultiplied c x (a' + 1) >> 8, over the background
// d (256 - a') >> 8 added.
//   red x 0:           background (255, 0, 0), square (0, 128, 192)
//   alpha 0.5 (a' 127): background (255, 0, 0),
//                       square (32 + 128, 64, 96) = (160, 64, 96)
//   red x .5, green +20, blue +100:
//                       background (255, 0, 0), square (32, 148, 255)
// Each channel is traced as its distance from the worked value (at most 1:
// "ok"); the alpha of both as read.
public class OpaqueBackgroundColours extends Sprite {
  private static function near(got:uint, want:Array):String {
    var out:String = (got >>> 24).toString(16) + " ";
    for (var i:int = 0; i < 3; i++) {
      var c:int = (got >> (16 - 8 * i)) & 0xff;
      out += Math.abs(c - want[i]) <= 1 ? "ok " : (c + "/" + want[i] + " ");
    }
    return out;
  }

  public function OpaqueBackgroundColours() {
    var cases:Array = [
      ["red x 0", new ColorTransform(0, 1, 1, 1), [0, 128, 192]],
      ["alpha 0.5", new ColorTransform(1, 1, 1, 0.5), [160, 64, 96]],
      ["tinted", new ColorTransform(0.5, 1, 1, 1, 0, 20, 100, 0), [32, 148, 255]],
    ];
    for (var cached:int = 0; cached < 2; cached++) {
      for (var i:int = 0; i < cases.length; i++) {
        var k:Array = cases[i];
        var holder:Sprite = new Sprite();
        var s:Sprite = new Sprite();
        s.graphics.beginFill(0x4080c0);
        s.graphics.drawRect(10, 10, 10, 10);
        s.graphics.drawRect(0, 0, 2, 2);
        s.graphics.endFill();
        s.opaqueBackground = 0xff0000;
        s.cacheAsBitmap = cached == 1;
        s.transform.colorTransform = k[1];
        holder.addChild(s);
        holder.x = 40 * i;
        holder.y = 40 * cached;
        addChild(holder);
        var b:BitmapData = new BitmapData(30, 30, true, 0);
        b.draw(holder);
        trace((cached == 1 ? "cached, " : "drawn, ") + k[0] + ": background " + near(b.getPixel32(5, 5), [255, 0, 0]) +
              "square " + near(b.getPixel32(15, 15), k[2]));
      }
    }
  }
}
}
