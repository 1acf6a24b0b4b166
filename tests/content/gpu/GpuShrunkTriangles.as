// qel: --frames 4
// Textured triangle meshes drawn below half the bitmap's size in gpu mode.
// The software renderer fills each (u, v) triangle as a bitmap fill, so a
// mesh shrunk that far is drawn from the bitmap's half-size levels (one
// halving while more than two bitmap pixels fall on a stage pixel along the
// shorter way); the GPU renderer must take the same level, not a sample of
// the full bitmap (on a one-pixel checker that is the wrong colour).
// Smoothed and not, repeated and clipped, turned, and in perspective (u, v,
// t); one mesh shrinks further each frame. The GPU frame tests draw it in
// cpu and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuShrunkTriangles extends Sprite {
  private var shrinking:Shape;
  private var frames:int = 0;

  public function GpuShrunkTriangles() {
    var fine:BitmapData = new BitmapData(128, 128, false, 0);
    var coarse:BitmapData = new BitmapData(128, 128, true, 0);
    for (var y:int = 0; y < 128; y++)
      for (var x:int = 0; x < 128; x++) {
        fine.setPixel(x, y, ((x + y) & 1) ? 0xff2020 : 0x2020ff);
        coarse.setPixel32(x, y, ((x >> 2) + (y >> 2)) & 1 ? 0xffe0c020 : 0x8020a040);
      }
    var quad:Vector.<int> = Vector.<int>([0, 1, 2, 2, 3, 0]);
    var sizes:Array = [60, 40, 25, 50];
    for (var i:int = 0; i < sizes.length; i++)
      for (var j:int = 0; j < 3; j++) {
        var n:Number = sizes[i];
        var s:Shape = new Shape();
        s.graphics.beginBitmapFill(j == 1 ? coarse : fine, null, j != 2, j != 2);
        var verts:Vector.<Number> = i == 3 ? Vector.<Number>([n / 2, 0, n, n / 2, n / 2, n, 0, n / 2])
                                           : Vector.<Number>([0, 0, n, 0, n, n, 0, n]);
        s.graphics.drawTriangles(verts, quad, Vector.<Number>([0, 0, 2, 0, 2, 1.5, 0, 1.5]));
        s.graphics.endFill();
        s.x = 5 + i * 80;
        s.y = 5 + j * 80;
        addChild(s);
      }
    var p:Shape = new Shape();
    p.graphics.beginBitmapFill(fine, null, false, true);
    p.graphics.drawTriangles(Vector.<Number>([10, 0, 40, 0, 50, 50, 0, 50]), quad,
                             Vector.<Number>([0, 0, 2, 1, 0, 2, 1, 1, 1, 0, 1, 1]));
    p.graphics.endFill();
    p.x = 330;
    p.y = 5;
    addChild(p);
    shrinking = new Shape();
    shrinking.graphics.beginBitmapFill(fine, null, true, true);
    shrinking.graphics.drawTriangles(Vector.<Number>([0, 0, 120, 0, 120, 120, 0, 120]), quad,
                                     Vector.<Number>([0, 0, 1, 0, 1, 1, 0, 1]));
    shrinking.graphics.endFill();
    shrinking.x = 330;
    shrinking.y = 90;
    addChild(shrinking);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    shrinking.scaleX *= 0.6;
    shrinking.scaleY *= 0.6;
    if (frames <= 3)
      trace("frame " + frames);
  }
}
}
