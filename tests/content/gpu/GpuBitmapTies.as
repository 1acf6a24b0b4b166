// qel: --frames 4
// Unsmoothed bitmaps that are never snapped, at quarter and half pixel
// positions and scales where stage pixel centres fall on texel edges: the
// GPU takes the texel the software renderer takes (it once rounded such ties
// to the neighbouring texel row or column). Moved by a quarter pixel each
// frame. The GPU frame tests draw it in cpu and gpu mode and compare the
// pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuBitmapTies extends Sprite {
  private var bitmaps:Array = [];
  private var frames:int = 0;

  public function GpuBitmapTies() {
    var bd:BitmapData = new BitmapData(24, 24, false, 0);
    for (var y:int = 0; y < 24; y++)
      for (var x:int = 0; x < 24; x++)
        bd.setPixel(x, y, ((x + y) & 1) ? 0xf0e0d0 : (((x * 7 + y * 3) % 5) * 0x300000 + y * 0x0a00 + x * 0x0a));
    var scales:Array = [1, 2, 0.5, 4, 1.5, 0.75, 3, 0.25];
    for (var i:int = 0; i < scales.length; i++)
      for (var j:int = 0; j < 4; j++) {
        var b:Bitmap = new Bitmap(bd, "never", false);
        b.scaleX = scales[i];
        b.scaleY = scales[(i + j) % scales.length];
        b.x = 10 + j * 130 + 0.25 * j;
        b.y = 10 + i * 48 + 0.25 * ((i + j) % 4);
        addChild(b);
        bitmaps.push(b);
      }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    for each (var b:Bitmap in bitmaps) {
      b.x += 0.25;
      b.y += 0.25;
    }
    trace("frame " + frames);
  }
}
}
