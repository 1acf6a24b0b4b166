// qel: --frames 12
// Changes drawn in place under a parent drawn as one picture (cached as a
// bitmap, filtered, scrolled, masked), and pixels of bitmaps shown twice or
// used as a fill. The frames the window shows are checked against whole
// redraws by player.RedrawSurfaceFrames.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.text.TextField;
import tevix.text.TextFormat;
public class RedrawInSurfaces extends Sprite {
  private var n:int = 0;
  private var fill:BitmapData = new BitmapData(20, 20, false, 0xff0000);
  private var shown:BitmapData = new BitmapData(40, 40, false, 0x00ff00);
  private var src:BitmapData = new BitmapData(10, 10, false, 0x0000ff);
  private var cached:TextField = new TextField();
  private var filtered:TextField = new TextField();
  private var scrolled:TextField = new TextField();
  private var masked:TextField = new TextField();
  private function holder(x:int, y:int, tf:TextField):Sprite {
    var s:Sprite = new Sprite();
    s.x = x; s.y = y;
    tf.defaultTextFormat = new TextFormat("_sans", 20);
    tf.width = 150; tf.height = 30; tf.text = "start";
    s.addChild(tf);
    addChild(s);
    return s;
  }
  public function RedrawInSurfaces() {
    var sh:Shape = new Shape();
    sh.graphics.beginBitmapFill(fill); sh.graphics.drawRect(0, 0, 60, 60); sh.graphics.endFill();
    sh.x = 10; sh.y = 10; addChild(sh);
    var b1:Bitmap = new Bitmap(shown); b1.x = 100; b1.y = 10; addChild(b1);
    var b2:Bitmap = new Bitmap(shown); b2.x = 160; b2.y = 10; b2.scaleX = 2; addChild(b2);
    holder(10, 100, cached).cacheAsBitmap = true;
    holder(200, 100, filtered).filters = [new BlurFilter(2, 2)];
    holder(10, 150, scrolled).scrollRect = new Rectangle(0, 0, 100, 30);
    var m:Sprite = holder(200, 150, masked);
    var mk:Shape = new Shape(); mk.graphics.beginFill(0); mk.graphics.drawRect(0, 0, 80, 30);
    mk.x = 200; mk.y = 150; addChild(mk); m.mask = mk;
    addEventListener(Event.ENTER_FRAME, tick);
  }
  private function tick(e:Event):void {
    n++;
    trace("frame " + n);
    switch (n) {
      case 1: fill.fillRect(new Rectangle(0, 0, 10, 10), 0xffff00); break;
      case 2: shown.copyPixels(src, src.rect, new Point(5, 5)); break;
      case 3: var t:Shape = new Shape(); t.graphics.beginFill(0xff00ff); t.graphics.drawCircle(20, 20, 10); shown.draw(t); break;
      case 4: shown.scroll(3, 3); break;
      case 5: shown.lock(); shown.setPixel(30, 30, 0); shown.fillRect(new Rectangle(20, 0, 10, 10), 0); shown.unlock(); break;
      case 6: cached.text = "cached"; break;
      case 7: filtered.text = "filtered"; break;
      case 8: scrolled.text = "scrolled away"; break;
      case 9: masked.text = "masked"; break;
      case 10: shown.applyFilter(shown, shown.rect, new Point(0, 0), new BlurFilter(4, 4)); break;
      case 11: fill.setPixel(15, 15, 0x000000); fill.setPixel(16, 15, 0x000000); break;
    }
  }
}
}
