// qel: --frames 6
// drawTriangles meshes that move every frame in gpu mode: a translucent
// solid grid, a smoothed repeating bitmap mapped by (u, v) and culled, an
// unsmoothed clipped bitmap in perspective (u, v, t), a bitmap without
// texture coordinates (the fill's own matrix) under a colour transform,
// and an indexed grid culled the other way. They move by parts of a pixel,
// turn and scale each frame; on frame 4 one list is drawn anew (other
// triangles). The GPU renderer draws each from the mesh it built once; the
// GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;

public class GpuMeshMoves extends Sprite {
  private var f:int = 0;
  private var shapes:Array = [];
  private var bd:BitmapData;

  public function GpuMeshMoves() {
    bd = new BitmapData(32, 32, false, 0);
    for (var y:int = 0; y < 32; y++)
      for (var x:int = 0; x < 32; x++)
        bd.setPixel(x, y, ((x * 8) << 16) | ((y * 8) << 8) | (((x ^ y) & 8) ? 0xff : 0x40));
    for (var k:int = 0; k < 5; k++) {
      var s:Shape = new Shape();
      s.x = 20 + (k % 3) * 170;
      s.y = 20 + int(k / 3) * 170;
      draw(s, k, 16);
      addChild(s);
      shapes.push(s);
    }
    shapes[3].transform.colorTransform = new ColorTransform(0.5, 1, 1, 1, 0, 0, 60, 0);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function draw(s:Shape, k:int, cells:int):void {
    var v:Vector.<Number> = new Vector.<Number>();
    var uv:Vector.<Number> = new Vector.<Number>();
    var idx:Vector.<int> = new Vector.<int>();
    for (var j:int = 0; j <= cells; j++)
      for (var i:int = 0; i <= cells; i++) {
        var px:Number = i * 140 / cells, py:Number = j * 140 / cells;
        v.push(px + 6 * Math.sin(py * 0.05), py + 6 * Math.cos(px * 0.05));
        uv.push(k == 1 ? i * 2 / cells : i / cells, k == 1 ? j * 2 / cells : j / cells);
        if (k == 2) uv.push(1 / (1 + j / cells));
      }
    for (j = 0; j < cells; j++)
      for (i = 0; i < cells; i++) {
        var a:int = j * (cells + 1) + i;
        idx.push(a, a + 1, a + cells + 2, a, a + cells + 2, a + cells + 1);
      }
    s.graphics.clear();
    if (k == 0 || k == 4) s.graphics.beginFill(k == 0 ? 0x2080c0 : 0xc04020, k == 0 ? 0.6 : 1);
    else if (k == 3) s.graphics.beginBitmapFill(bd, new Matrix(3, 0, 0, 3, 0, 0), true, true);
    else s.graphics.beginBitmapFill(bd, null, k == 1, k == 1);
    s.graphics.drawTriangles(v, idx, k == 0 || k == 3 || k == 4 ? null : uv,
                             k == 1 ? "positive" : (k == 4 ? "negative" : "none"));
    s.graphics.endFill();
  }

  private function tick(e:Event):void {
    f++;
    for (var k:int = 0; k < shapes.length; k++) {
      var s:Shape = shapes[k];
      s.x = 20 + (k % 3) * 170 + f * 3.35;
      s.y = 20 + int(k / 3) * 170 + f * 1.15;
      s.rotation = k == 2 ? f * 7 : 0;
      s.scaleX = k == 1 ? 1 + f * 0.05 : 1;
    }
    if (f == 4) draw(shapes[4], 4, 10);
    trace("frame " + f + " x " + Math.round(shapes[0].x * 100) / 100 + " turned " + shapes[2].rotation);
  }
}
}
