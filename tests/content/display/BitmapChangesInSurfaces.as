// qel: --frames 16
// One BitmapData changed each frame (pixels set, filled, copied, drawn,
// locked, scrolled, filtered, ...) while it shows on the stage, turned and
// smoothed, in cached and filtered sprites, cached itself, under a mask, in
// a cacheAsBitmapMatrix space, and as the bitmap fill of shapes (plain, in
// a cached, a filtered and a cache-matrix sprite); a second one swapped in
// and out of a cached Bitmap, and a third disposed while shown.
// player.RedrawBitmapFrames checks every frame the window shows against the
// whole stage drawn again.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.filters.GlowFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Point;
import tevix.geom.Rectangle;
public class BitmapChangesInSurfaces extends Sprite {
  private var n:int = 0;
  private var d:BitmapData = new BitmapData(40, 30, true, 0xff3060c0);
  private var d2:BitmapData = new BitmapData(30, 30, false, 0x20a040);
  private var d3:BitmapData = new BitmapData(30, 20, false, 0xc04020);
  private var src:BitmapData = new BitmapData(10, 10, true, 0x80ff00ff);
  private var swapped:Bitmap;
  private var disposedOnStage:Bitmap;
  private var disposedCached:Bitmap;
  private function cell(x:Number, y:Number, o:*):Sprite {
    var s:Sprite = new Sprite();
    s.x = x; s.y = y;
    s.addChild(o);
    addChild(s);
    return s;
  }
  public function BitmapChangesInSurfaces() {
    cell(10, 10, new Bitmap(d));
    var t:Bitmap = new Bitmap(d, "auto", true);
    t.scaleX = 1.7; t.scaleY = 1.3; t.rotation = 20;
    cell(110, 10, t);
    cell(230, 10, new Bitmap(d)).cacheAsBitmap = true;
    cell(330, 10, new Bitmap(d)).filters = [new GlowFilter(0xffe040, 1, 6, 6, 2)];
    var cb:Bitmap = new Bitmap(d);
    cb.cacheAsBitmap = true;
    cell(430, 10, cb);
    var m:Sprite = cell(10, 110, new Bitmap(d));
    var mk:Shape = new Shape();
    mk.graphics.beginFill(0); mk.graphics.drawCircle(20, 15, 14); mk.graphics.endFill();
    mk.x = 10; mk.y = 110; addChild(mk); m.mask = mk;
    var f:Shape = new Shape();
    f.graphics.beginBitmapFill(d, new Matrix(1.5, 0, 0, 1.5), true, true);
    f.graphics.drawRect(0, 0, 80, 60);
    f.graphics.endFill();
    cell(110, 110, f);
    var fc:Shape = new Shape();
    fc.graphics.beginBitmapFill(d, null, false, false);
    fc.graphics.drawRect(0, 0, 40, 30);
    fc.graphics.endFill();
    cell(230, 110, fc).cacheAsBitmap = true;
    var mat:Sprite = cell(330, 110, new Bitmap(d));
    mat.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2, 0, 0);
    mat.cacheAsBitmap = true;
    var nested:Sprite = new Sprite();
    nested.addChild(new Bitmap(d));
    nested.x = 5; nested.y = 5;
    var outer:Sprite = cell(430, 110, nested);
    outer.cacheAsBitmap = true;
    outer.filters = [new BlurFilter(2, 2)];
    swapped = new Bitmap(d2);
    cell(10, 210, swapped).cacheAsBitmap = true;
    disposedOnStage = new Bitmap(d3);
    cell(110, 210, disposedOnStage);
    disposedCached = new Bitmap(d3);
    cell(230, 210, disposedCached).cacheAsBitmap = true;
    var s2:Bitmap = new Bitmap(d2);
    s2.scaleX = 2; s2.scaleY = 2;
    cell(330, 210, s2).filters = [new BlurFilter(3, 3)];
    var ff:Shape = new Shape();
    ff.graphics.beginBitmapFill(d);
    ff.graphics.drawRect(0, 0, 40, 30);
    ff.graphics.endFill();
    cell(430, 210, ff).filters = [new GlowFilter(0xff0000, 1, 4, 4, 2)];
    var fm:Shape = new Shape();
    fm.graphics.beginBitmapFill(d, null, true, true);
    fm.graphics.drawRect(0, 0, 40, 30);
    fm.graphics.endFill();
    var fms:Sprite = cell(10, 310, fm);
    fms.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2, 0, 0);
    fms.cacheAsBitmap = true;
    fms.rotation = 10;
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function onFrame(e:Event):void {
    n++;
    switch (n) {
      case 1:
        d.setPixel(3, 3, 0xffffff); d.setPixel(36, 26, 0xff0000);
        trace("set " + d.getPixel32(3, 3).toString(16) + " " + d.getPixel32(36, 26).toString(16));
        break;
      case 2:
        d.fillRect(new Rectangle(10, 5, 6, 8), 0xff00ff00);
        trace("filled " + d.getPixel32(10, 5).toString(16) + " " + d.getPixel32(15, 12).toString(16) + " " + d.getPixel32(16, 12).toString(16));
        break;
      case 3: d.copyPixels(src, src.rect, new Point(25, 12), null, null, true); break;
      case 4: {
        var sh:Shape = new Shape();
        sh.graphics.beginFill(0x0000ff); sh.graphics.drawCircle(8, 20, 6); sh.graphics.endFill();
        d.draw(sh);
        break;
      }
      case 5: d.lock(); d.setPixel32(20, 2, 0xffff8000); d.fillRect(new Rectangle(30, 2, 5, 5), 0x80ffffff); d.unlock(); break;
      case 6: d.scroll(3, 2); break;
      case 7: d.applyFilter(d, new Rectangle(5, 5, 20, 15), new Point(5, 5), new BlurFilter(4, 4)); break;
      case 8: d.colorTransform(new Rectangle(0, 0, 20, 30), new ColorTransform(0.5, 1, 1, 1, 0, 40, 0, 0)); break;
      case 9: d.floodFill(39, 0, 0xff808080); break;
      case 10: d.threshold(d, d.rect, new Point(0, 0), ">", 0xff800000, 0xffffff00, 0xffff0000, true); break;
      case 11: d.copyChannel(src, src.rect, new Point(0, 0), 1, 4); swapped.bitmapData = d3; break;
      case 12: d.pixelDissolve(d, d.rect, new Point(0, 0), 7, 300, 0xffffffff); d2.setPixel(5, 5, 0); break;
      case 13: d3.dispose(); break;
      case 14: swapped.bitmapData = d2; d.noise(3, 0, 255, 7, true); break;
      case 15: d2.fillRect(new Rectangle(0, 0, 10, 30), 0x000000); d.perlinNoise(10, 10, 2, 1, false, true); break;
      case 16: d.merge(src, src.rect, new Point(15, 15), 128, 128, 128, 128); break;
    }
  }
}
}
