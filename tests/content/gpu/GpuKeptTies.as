// qel: --frames 4
// Unsmoothed Bitmaps that are never snapped, turned and scaled, at positions
// where stage pixels fall on texel edges. Some share one BitmapData (one
// kept quad drawn in several places), others have their own. They move one
// pixel right and back every frame: the first frame is drawn fresh, the
// next ones from kept quads, and in gpu mode every texel must be the
// software renderer's.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuKeptTies extends Sprite {
  private var frames:int = 0;
  private var bitmaps:Array = [];

  public function GpuKeptTies() {
    var shared:BitmapData = pattern(0);
    var angles:Array = [0, 30, 45, -60, 90, 15];
    var scales:Array = [1, 0.5, 2, 1.5];
    for (var i:int = 0; i < angles.length; i++)
      for (var j:int = 0; j < scales.length; j++) {
        var b:Bitmap = new Bitmap((i + j) % 2 ? shared : pattern(i * 4 + j + 1), "never", false);
        b.rotation = angles[i];
        b.scaleX = scales[j];
        b.scaleY = scales[(j + 1) % scales.length];
        b.x = 40 + j * 130 + 0.5 * (i % 2);
        b.y = 40 + i * 60 + 0.5 * (j % 2);
        addChild(b);
        bitmaps.push(b);
      }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private static function pattern(seed:int):BitmapData {
    var bd:BitmapData = new BitmapData(24, 20, false, 0);
    for (var y:int = 0; y < 20; y++)
      for (var x:int = 0; x < 24; x++)
        bd.setPixel(x, y, ((x + y) & 1) ? 0xf0e0d0 : (((x * 7 + y * 3 + seed) % 5) * 0x300000 + y * 0x0a00 + x * 0x0a));
    return bd;
  }

  private function tick(e:Event):void {
    frames++;
    for each (var b:Bitmap in bitmaps)
      b.x += frames % 2 ? 1 : -1;
    trace("frame " + frames);
  }
}
}
