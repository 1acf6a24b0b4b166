package {
import tevix.display.*;
// Translucent colours stacked at one pixel: at most 24 are composed (SWF 8
// and later), the top 23 and the deepest one. An opaque blue base, six
// half-alpha reds and then alpha-0.01 greens (premultiplied 2 of alpha 2):
// with 23 greens on top the reds drop out; with 22 the topmost red stays;
// with 17 all 24 compose. Values from s + (d x (256 - sa)) >> 8 bottom up.
public class ColourStackLimit extends Sprite {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  public function ColourStackLimit() {
    var c:Sprite = new Sprite();
    for (var i:int = 0; i < 30; i++) {
      var s:Shape = new Shape();
      s.graphics.beginFill(i == 0 ? 0x0000FF : (i <= 6 ? 0xFF0000 : 0x00FF00), i == 0 ? 1 : (i <= 6 ? 0.5 : 0.01));
      s.graphics.drawRect(0, 0, 4, 4);
      c.addChild(s);
    }
    var b:BitmapData = new BitmapData(4, 4, true, 0);
    b.draw(c);
    trace("30 layers: " + hex(b.getPixel32(1, 1)));
    c.removeChildAt(29);
    var b2:BitmapData = new BitmapData(4, 4, true, 0);
    b2.draw(c);
    trace("29 layers: " + hex(b2.getPixel32(1, 1)));
    while (c.numChildren > 24) c.removeChildAt(c.numChildren - 1);
    var b3:BitmapData = new BitmapData(4, 4, true, 0);
    b3.draw(c);
    trace("24 layers: " + hex(b3.getPixel32(1, 1)));
  }
}
}
