// qel: --frames 5
// Bitmaps in gpu mode sampled as the software renderer samples them: once a
// pixel, at its centre. The pixel snapping modes "always" and "auto", with
// and without smoothing, placed at parts of a pixel and moved by parts of a
// pixel each frame: snapped to whole pixels at one texel a pixel, they stay
// sharp when smoothed (the GPU renderer once blurred them over a pixel).
// The GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuBitmapSnap extends Sprite {
  private var bitmaps:Array = [];
  private var frames:int = 0;

  public function GpuBitmapSnap() {
    var bd:BitmapData = new BitmapData(64, 64, true, 0);
    for (var y:int = 0; y < 64; y++)
      for (var x:int = 0; x < 64; x++)
        bd.setPixel32(x, y, ((x + y) % 3 == 0) ? 0xff2040c0 : (((x ^ y) & 4) ? 0x80c04020 : 0));
    var modes:Array = ["always", "auto", "always"];
    for (var i:int = 0; i < modes.length; i++)
      for (var j:int = 0; j < 4; j++) {
        var b:Bitmap = new Bitmap(bd, modes[i], i == 2 || j >= 2);
        b.x = 20 + j * 80 + 0.3 * j;
        b.y = 20 + i * 80 + 0.45;
        addChild(b);
        bitmaps.push(b);
      }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    for each (var b:Bitmap in bitmaps) {
      b.x += 0.37;
      b.y += 0.21;
    }
    var first:Bitmap = bitmaps[0];
    trace("frame " + frames + " at " + Math.round(first.x * 100) / 100 + ", " + Math.round(first.y * 100) / 100);
  }
}
}
