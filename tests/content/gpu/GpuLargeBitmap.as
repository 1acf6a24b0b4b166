// qel: --frames 3
// Large bitmaps (4000 pixels wide or high) placed so that only their far
// ends are on the stage, smoothed and not, rotated a little: the GPU samples
// their textures as the software renderer samples the pixels (texture
// coordinates of low precision once took texels two or three away there,
// a blocky picture). The GPU frame tests draw it in cpu and gpu mode and
// compare the pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuLargeBitmap extends Sprite {
  private var frames:int = 0;

  public function GpuLargeBitmap() {
    var wide:BitmapData = new BitmapData(4000, 120, false, 0);
    for (var x:int = 0; x < 4000; x++)
      for (var y:int = 0; y < 120; y += 1)
        wide.setPixel(x, y, ((x * 37 + (y >> 3) * 11) % 7 < 3) ? 0x102040 + (x % 5) * 0x300000 : 0xf0e8d0 - (y % 3) * 0x101010);
    var tall:BitmapData = new BitmapData(120, 4000, false, 0);
    for (var ty:int = 0; ty < 4000; ty++)
      for (var tx:int = 0; tx < 120; tx++)
        tall.setPixel(tx, ty, ((ty * 29 + (tx >> 3) * 13) % 5 < 2) ? 0x204010 + (ty % 4) * 0x003000 : 0xe0f0e8);
    var spots:Array = [[wide, false, -3700, 10, 0], [wide, true, -3700, 140, 0], [tall, false, 300, -3720, 0],
                       [tall, true, 430, -3720, 0], [wide, false, -3680, 270, 0.4]];
    for each (var s:Array in spots) {
      var b:Bitmap = new Bitmap(s[0], "never", s[1]);
      b.x = s[2];
      b.y = s[3];
      b.rotation = s[4];
      addChild(b);
    }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    trace("frame " + frames);
  }
}
}
