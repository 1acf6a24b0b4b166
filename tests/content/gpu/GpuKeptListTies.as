// qel: --frames 4
// Drawing-API lists filled with unsmoothed bitmaps (beginBitmapFill with
// smoothing off, repeating and not), turned and scaled by their objects and
// by their fill matrices, at positions where stage pixels fall on texel
// edges. Some share one list (one kept entry drawn in several places). They
// move one pixel right and back every frame: the first frame is drawn
// fresh, the next ones from kept entries moved, and in gpu mode every texel
// must be the one the software renderer takes.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;

public class GpuKeptListTies extends Sprite {
  private var frames:int = 0;
  private var shapes:Array = [];

  public function GpuKeptListTies() {
    var bd:BitmapData = new BitmapData(24, 20, false, 0);
    for (var y:int = 0; y < 20; y++)
      for (var x:int = 0; x < 24; x++)
        bd.setPixel(x, y, ((x + y) & 1) ? 0xf0e0d0 : (((x * 7 + y * 3) % 5) * 0x300000 + y * 0x0a00 + x * 0x0a));
    var angles:Array = [0, 30, 45, -60, 90, 15];
    var scales:Array = [1, 0.5, 2, 1.5];
    for (var i:int = 0; i < angles.length; i++)
      for (var j:int = 0; j < scales.length; j++) {
        var s:Shape = new Shape();
        var m:Matrix = new Matrix();
        if ((i + j) % 3 == 1) {
          m.rotate(0.2 * j);
          m.scale(1.25, 0.75);
        }
        m.translate(0.5 * (j % 2), 0.25 * i);
        s.graphics.beginBitmapFill(bd, m, (i + j) % 2 == 0, false);
        s.graphics.drawRect(0, 0, 24, 20);
        s.graphics.endFill();
        s.rotation = angles[i];
        s.scaleX = scales[j];
        s.scaleY = scales[(j + 1) % scales.length];
        s.x = 40 + j * 130 + 0.5 * (i % 2);
        s.y = 40 + i * 60 + 0.5 * (j % 2);
        addChild(s);
        shapes.push(s);
      }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    for each (var s:Shape in shapes)
      s.x += frames % 2 ? 1 : -1;
    trace("frame " + frames);
  }
}
}
