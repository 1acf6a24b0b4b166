package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// Filters of a display object drawn with BitmapData.draw run over its
// cached image: an unblurred hidden-object drop shadow lands 3 pixels right,
// the object's colour transform acts on the filtered image (red x 0.5 gives
// 0x7f), and two filters chain: a box blur of 3 (alpha 85, 170 at the
// edges) feeds a knockout glow whose colour is cut by the blurred alpha
// (premultiplied 85 x 170 / 255 and 170 x 85 / 255: 0x39).
public class CachedFilterDraw extends Sprite {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  private static function square(color:uint, alpha:Number, x:int, y:int, w:int, h:int):Shape {
    var s:Shape = new Shape(); s.graphics.beginFill(color, alpha); s.graphics.drawRect(x, y, w, h); return s;
  }
  private static function row(c:Sprite, y:int, x0:int, x1:int):String {
    var b:BitmapData = new BitmapData(20, 20, true, 0);
    b.draw(c);
    var a:Array = []; for (var x:int = x0; x < x1; x++) a.push(hex(b.getPixel32(x, y))); return a.join(" ");
  }
  public function CachedFilterDraw() {
    var c:Sprite = new Sprite(); var s:Shape = square(0x00FF00, 1, 5, 5, 10, 10); c.addChild(s);
    s.filters = [new DropShadowFilter(3, 0, 0xFF0000, 1, 1, 1, 1, 1, false, false, true)];
    trace("shadow: " + row(c, 10, 3, 20));
    s.transform.colorTransform = new ColorTransform(0.5, 1, 1, 1, 0, 0, 0, 0);
    trace("shadow, red x 0.5: " + row(c, 10, 3, 20));
    s.transform.colorTransform = new ColorTransform();
    s.filters = [new BlurFilter(3, 1, 1), new GlowFilter(0x0000FF, 1, 1, 1, 1, 1, false, true)];
    trace("blur then knockout glow: " + row(c, 10, 2, 18));
  }
}
}
