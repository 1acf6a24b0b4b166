// qel: --frames 8
// Bitmaps that change between frames, shown as Bitmaps and as bitmap
// fills beside a shape that moves every frame: pixels set, rectangles
// filled, pixels copied in, a shape drawn in, noise, changes made while
// locked (shown once unlocked) and a disposed bitmap; a loaded bitmap that
// never changes; and a gradient without stops, which fills black. The GPU
// frame tests draw it in cpu and gpu mode and compare the pictures: a
// bitmap's texture kept from an earlier frame must never show old pixels.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Point;
import tevix.geom.Rectangle;

public class GpuBitmapChanges extends Sprite {
  private var frames:int = 0;
  private var datas:Array = [];
  private var mover:Shape = new Shape();
  private var fill:Shape = new Shape();
  private var locked:BitmapData;
  private var gone:BitmapData;

  public function GpuBitmapChanges() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0e8d8);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    addChild(bg);
    for (var i:int = 0; i < 6; i++) {
      var bd:BitmapData = new BitmapData(24, 24, i % 2 == 0, 0xff3060c0 + i * 0x1811);
      datas.push(bd);
      var b:Bitmap = new Bitmap(bd);
      b.x = 10 + i * 60;
      b.y = 10;
      b.scaleX = b.scaleY = 2;
      addChild(b);
    }
    locked = datas[4];
    gone = datas[5];
    // The same data as a repeated fill.
    fill.graphics.beginBitmapFill(datas[0], new Matrix(1.5, 0, 0, 1.5, 0, 0), true, false);
    fill.graphics.drawRect(10, 80, 120, 60);
    fill.graphics.endFill();
    addChild(fill);
    var empty:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(60, 60, 0, 150, 80);
    empty.graphics.beginGradientFill("linear", [], [], [], m);
    empty.graphics.drawRect(150, 80, 60, 60);
    empty.graphics.endFill();
    addChild(empty);
    mover.graphics.beginFill(0xc04020);
    mover.graphics.drawCircle(0, 0, 10);
    mover.graphics.endFill();
    mover.y = 200;
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, onFrame);
    trace("bitmaps " + datas.length);
  }

  private function onFrame(e:Event):void {
    frames++;
    mover.x = 20 + frames * 30;
    var f:int = frames;
    datas[0].setPixel32(f * 2, f * 2, 0xffffff00);
    datas[0].setPixel32(f * 2 + 1, f * 2, 0xff00ff00);
    datas[1].fillRect(new Rectangle(f * 2, 0, 3, 24), 0xffc02040);
    datas[2].copyPixels(datas[1], new Rectangle(0, 0, 12, 12), new Point(f, f));
    var s:Shape = new Shape();
    s.graphics.beginFill(0x20c040 + f * 0x10);
    s.graphics.drawCircle(12, 12, 2 + f);
    s.graphics.endFill();
    datas[3].draw(s);
    if (f == 2) locked.lock();
    locked.noise(f, 0, 255, 7, false);
    if (f == 5) locked.unlock();
    if (f == 6) gone.dispose();
    if (f == 3) trace("changing");
  }
}
}
