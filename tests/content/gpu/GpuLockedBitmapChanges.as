// qel: --frames 8
// A BitmapData changed while locked (rectangles filled, pixels set, pixels
// copied in) under a translucent shape that moves a pixel every frame, so
// that everything it covers is drawn again each frame: shown as a Bitmap,
// shrunk to 40% (drawn from half-size levels) and as a repeated bitmap
// fill. Drawn again while the bitmap is locked, every view shows its pixels
// as they are, a GPU texture made before the change as much as the
// rasteriser's own reads; unlocked, the same. The GPU frame tests draw it
// in cpu and gpu mode and compare the pictures; each frame traces a pixel.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Point;
import tevix.geom.Rectangle;

public class GpuLockedBitmapChanges extends Sprite {
  private var f:int = 0;
  private var bd:BitmapData = new BitmapData(40, 30, true, 0xff3060c0);
  private var cover:Shape = new Shape();

  public function GpuLockedBitmapChanges() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0e8d8);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    addChild(bg);
    var big:Bitmap = new Bitmap(bd);
    big.x = 10;
    big.y = 10;
    big.scaleX = big.scaleY = 3;
    addChild(big);
    var small:Bitmap = new Bitmap(bd, "auto", true);
    small.x = 150;
    small.y = 10;
    small.scaleX = small.scaleY = 0.4;
    addChild(small);
    var fill:Shape = new Shape();
    fill.graphics.beginBitmapFill(bd, new Matrix(2, 0, 0, 2, 10, 110), true, false);
    fill.graphics.drawRect(10, 110, 200, 90);
    fill.graphics.endFill();
    addChild(fill);
    cover.graphics.beginFill(0x20a040, 0.25);
    cover.graphics.drawRect(0, 0, 240, 210);
    cover.graphics.endFill();
    addChild(cover);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    f++;
    cover.x = f;
    if (f == 1) bd.lock();
    if (f <= 4) {
      bd.fillRect(new Rectangle(f * 8, 0, 6, 30), 0xffe0c020 - f * 0x2000);
      bd.setPixel32(f * 8 + 2, 20, 0x80ff0000);
    }
    if (f == 3) bd.copyPixels(bd, new Rectangle(0, 0, 12, 12), new Point(26, 16));
    if (f == 5) bd.unlock();
    if (f == 6) bd.fillRect(new Rectangle(0, 24, 40, 6), 0xff102030);
    trace(f + ": " + bd.getPixel32(f * 8 + 2, 20).toString(16));
  }
}
}
