// A colour transform that adds to alpha lifts the colour text is drawn in,
// not the field's pixels: the clear rest of a field stays clear (it used
// to take the offset as a tinted box over the whole field), the glyphs
// cover the pixels they cover without it, and their solid parts take the
// lifted alpha. One that takes from alpha lowers the colour likewise: the
// glyphs' faint edge pixels stay, scaled (they used to lose the offset
// each and vanish, thinning the glyphs). Drawn into bitmaps with the transform given to draw() and
// with the field's own transform; a field with a background keeps it
// solid.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.text.TextField;
import tevix.text.TextFormat;

public class TextAlphaOffset extends Sprite {
  public function TextAlphaOffset() {
    var plain:TextField = field(false);
    var holder:Sprite = new Sprite();
    holder.addChild(plain);
    var none:BitmapData = draw(holder, null);
    trace("plain: " + summary(none, none));
    // Alpha scaled to 0.4 and lifted by 80: solid glyph pixels 182.
    var lift:ColorTransform = new ColorTransform(1, 1, 1, 0.4, 0, 0, 0, 80);
    trace("given to draw: " + summary(draw(holder, lift), none));
    plain.transform.colorTransform = lift;
    trace("the field's own: " + summary(draw(holder, null), none));
    // Red lifted as well: the glyphs turn red, the rest stays clear.
    plain.transform.colorTransform = new ColorTransform(1, 1, 1, 1, 200, 0, 0, 60);
    var red:BitmapData = draw(holder, null);
    trace("red lifted: " + summary(red, none) + " reddest " + reddest(red).toString(16));
    // Alpha lowered by 100: solid glyph pixels 155, every edge pixel kept.
    var lower:ColorTransform = new ColorTransform(1, 1, 1, 1, 0, 0, 0, -100);
    plain.transform.colorTransform = new ColorTransform();
    trace("lowered, given to draw: " + summary(draw(holder, lower), none));
    plain.transform.colorTransform = lower;
    trace("lowered, the field's own: " + summary(draw(holder, null), none));
    plain.transform.colorTransform = new ColorTransform(1, 1, 1, 0.8, 0, 0, 0, -60);
    trace("scaled and lowered: " + summary(draw(holder, null), none));
    var boxed:TextField = field(true);
    var box:Sprite = new Sprite();
    box.addChild(boxed);
    boxed.transform.colorTransform = lift;
    var b:BitmapData = draw(box, null);
    trace("with a background: inside " + b.getPixel32(8, 8).toString(16) + " outside " +
          b.getPixel32(190, 70).toString(16));
    boxed.transform.colorTransform = lower;
    b = draw(box, null);
    trace("lowered with a background: inside " + b.getPixel32(8, 8).toString(16) + " outside " +
          b.getPixel32(190, 70).toString(16));
  }

  private function field(background:Boolean):TextField {
    var t:TextField = new TextField();
    t.defaultTextFormat = new TextFormat("_sans", 40, 0x000000);
    t.text = "HIH";
    t.width = 180;
    t.height = 60;
    t.x = 4;
    t.y = 4;
    if (background) {
      t.background = true;
      t.backgroundColor = 0xffffff;
    }
    return t;
  }

  private function draw(o:Sprite, ct:ColorTransform):BitmapData {
    var b:BitmapData = new BitmapData(200, 80, true, 0);
    b.draw(o, new Matrix(), ct);
    return b;
  }

  // Pixels covered (alpha above 0), whether they are the plain drawing's,
  // the highest alpha, whether every pixel's alpha is the plain one's
  // scaled to that highest (within 2: coverage times the lifted colour),
  // and the alpha in the field's empty right part.
  private function summary(b:BitmapData, plain:BitmapData):String {
    var covered:int = 0, same:Boolean = true, top:uint = 0;
    var x:int, y:int, a:uint, p:uint;
    for (y = 0; y < 80; y++)
      for (x = 0; x < 200; x++) {
        a = b.getPixel32(x, y) >>> 24;
        p = plain.getPixel32(x, y) >>> 24;
        if (a > 0) covered++;
        if ((a > 0) != (p > 0)) same = false;
        if (a > top) top = a;
      }
    var scaled:Boolean = true;
    for (y = 0; y < 80; y++)
      for (x = 0; x < 200; x++) {
        a = b.getPixel32(x, y) >>> 24;
        p = plain.getPixel32(x, y) >>> 24;
        if (Math.abs(a - p * top / 255) > 2) scaled = false;
      }
    return "covered " + (covered > 200) + " as plain " + same + " top alpha " + top + " scaled " + scaled +
           " empty part " + (b.getPixel32(170, 30) >>> 24);
  }

  private function reddest(b:BitmapData):uint {
    var best:uint = 0, bestA:uint = 0;
    for (var y:int = 0; y < 80; y++)
      for (var x:int = 0; x < 200; x++) {
        var p:uint = b.getPixel32(x, y);
        if ((p >>> 24) > bestA) {
          bestA = p >>> 24;
          best = p;
        }
      }
    return best;
  }
}
}
