// qel: --frames 3
// A new 512x512 BitmapData every frame, shown at half size, beside a shown
// 256x256 BitmapData filled anew each frame. Run for hundreds of frames in
// gpu mode, the process must stay small: each frame's texture is dropped
// and its memory given back.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;

public class GpuBitmapChurn extends Sprite {
  private var f:int = 0;
  private var bm:Bitmap = new Bitmap();
  private var same:BitmapData = new BitmapData(256, 256, true, 0);

  public function GpuBitmapChurn() {
    addChild(bm);
    addChild(new Bitmap(same)).x = 300;
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    f++;
    var b:BitmapData = new BitmapData(512, 512, false, 0x10000 * (f & 255));
    b.fillRect(new Rectangle(f % 400, 10, 50, 50), 0xffffff);
    bm.bitmapData = b;
    bm.scaleX = bm.scaleY = 0.5;
    same.fillRect(new Rectangle(0, 0, 256, 256), 0xff000000 | (f * 0x010203));
    if (f <= 2)
      trace(f + ": " + bm.width + "x" + bm.height + " " + b.getPixel(0, 0).toString(16) + " " +
            b.getPixel(f % 400, 10).toString(16) + " " + same.getPixel32(5, 5).toString(16));
  }
}
}
