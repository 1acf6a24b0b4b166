// qel: --frames 1
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Rectangle;
// A scrollRect moves the content by its origin as the object's transform
// takes it, truncated to whole pixels: the object's own place keeps its
// fraction, the scroll does not add one. The sprite: a black rectangle at
// local x 8..20, scaleX 1.75, at x 10, scrollRect (3, 0, 10, 10), drawn
// directly and cached, read along row 5 from column 16 to 29.
//   the scroll: 3 x 1.75 = 5.25 pixels, moved by 5 (by 5.25, column 18
//   would be a quarter covered: 191)
//   the rectangle: 10 + 8 x 1.75 - 5 = 19 ..; the clip: 10 .. 10 + 17.5
//   columns 16..18 white, 19..26 black, 27 half covered (128), 28, 29 white
public class ScrollRectScaledShift extends Sprite {
  public function ScrollRectScaledShift() {
    for (var cached:int = 0; cached < 2; cached++) {
      var holder:Sprite = new Sprite();
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0);
      s.graphics.drawRect(8, 0, 12, 10);
      s.graphics.endFill();
      s.scrollRect = new Rectangle(3, 0, 10, 10);
      s.scaleX = 1.75;
      s.cacheAsBitmap = cached == 1;
      s.x = 10;
      holder.addChild(s);
      holder.y = 20 * cached;
      addChild(holder);
      var b:BitmapData = new BitmapData(40, 12, false, 0xffffff);
      b.draw(holder);
      var row:String = "", ok:Boolean = true;
      for (var x:int = 16; x <= 29; x++) {
        var want:int = x == 27 ? 128 : (x >= 19 && x < 27) ? 0 : 255;
        var got:int = b.getPixel(x, 5) & 0xff;
        row += got + " ";
        if (Math.abs(got - want) > 1)
          ok = false;
      }
      trace((cached == 1 ? "cached: " : "drawn: ") + (ok ? "ok" : row));
    }
  }
}
}
