// qel: --frames 5
// BitmapData larger than the largest texture (20000 pixels long),
// transparent and opaque, wide and tall: shown by Bitmap objects at their far
// ends and by bitmap fills (unsmoothed: a smoothed texture scaled down
// mixes texels next to sharp changes) repeated across the wrap or clamped
// past the end, then changed by setPixel, fillRect and draw on the following
// frames. In gpu mode each is drawn from a texture of the largest size the
// device has, and each change must show in the next frame as in cpu mode.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuHugeBitmapData extends Sprite {
  private var frames:int = 0;
  private var wideT:BitmapData, wideO:BitmapData, tall:BitmapData;

  private function paint(bd:BitmapData, along:int, across:int, vertical:Boolean, alpha:uint):void {
    for (var p:int = 0; p < along; p += 200) {
      var c:uint = alpha | (0x203060 + ((p / 200) % 5) * 0x200000);
      var r:Rectangle = vertical ? new Rectangle(0, p, across, 24) : new Rectangle(p, 0, 24, across);
      bd.fillRect(r, c);
      var r2:Rectangle = vertical ? new Rectangle(0, p + 100, across / 2, 8) : new Rectangle(p + 100, 0, 8, across / 2);
      bd.fillRect(r2, alpha | 0x40c060);
    }
  }

  public function GpuHugeBitmapData() {
    wideT = new BitmapData(20000, 48, true, 0x80f0e0d0);
    wideO = new BitmapData(20000, 48, false, 0xf0e8d0);
    tall = new BitmapData(48, 20000, false, 0xe0f0e8);
    paint(wideT, 20000, 48, false, 0xc0000000);
    paint(wideO, 20000, 48, false, 0xff000000);
    paint(tall, 20000, 48, true, 0xff000000);
    trace(wideT.width + " " + wideO.height + " " + tall.height);
    // Bitmap objects showing far ends.
    var spots:Array = [[wideT, false, -19690, 10, 0], [wideO, false, -19690, 70, 0], [tall, false, 20, -19690, 0],
                       [wideO, false, -19690, 130, 0], [wideT, false, -9000, 190, 5]];
    for each (var s:Array in spots) {
      var b:Bitmap = new Bitmap(s[0], "never", s[1]);
      b.x = s[2]; b.y = s[3]; b.rotation = s[4];
      addChild(b);
    }
    // Fills repeated across the wrap and clamped past the end.
    var fills:Array = [[wideO, true, false, 19900], [wideO, false, false, 19800],
                       [wideT, true, false, 19900], [wideT, false, false, 19800]];
    for (var n:int = 0; n < fills.length; n++) {
      var f:Array = fills[n];
      var sh:Shape = new Shape();
      var m:Matrix = new Matrix();
      m.translate(-f[3], 0);
      sh.graphics.beginBitmapFill(f[0], m, f[1], f[2]);
      sh.graphics.drawRect(0, 0, 260, 48);
      sh.graphics.endFill();
      sh.x = 280;
      sh.y = 10 + n * 56;
      addChild(sh);
    }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    if (frames == 1) {
      for (var i:int = 0; i < 40; i++) {
        wideO.setPixel(19720 + i, 10 + (i % 20), 0xff0000);
        wideT.setPixel32(19720 + i, 10 + (i % 20), 0xff00ff00);
        tall.setPixel(10 + (i % 20), 19720 + i, 0x0000ff);
      }
    } else if (frames == 2) {
      wideO.fillRect(new Rectangle(19750, 20, 60, 20), 0x000000);
      wideT.fillRect(new Rectangle(19750, 20, 60, 20), 0x00000000);
      tall.fillRect(new Rectangle(20, 19750, 20, 60), 0xffff00);
    } else if (frames == 3) {
      var d:Shape = new Shape();
      d.graphics.beginFill(0x3030ff);
      d.graphics.drawCircle(19800, 24, 20);
      d.graphics.endFill();
      wideO.draw(d);
      wideT.draw(d);
      var dm:Matrix = new Matrix(); dm.translate(-19800 + 24, 19800 - 24);
      tall.draw(d, dm);
    }
    trace("frame " + frames);
  }
}
}
