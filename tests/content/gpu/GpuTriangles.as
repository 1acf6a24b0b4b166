// qel: --frames 4
// Triangle meshes of the drawing API in gpu mode: a solid mesh without
// indices, a bitmap mapped by (u, v), bitmaps in perspective by (u, v, t)
// repeated and clipped, smoothed and not, a mesh culled both ways, one whose
// index list runs out of range, and a perspective mesh that moves and turns
// every frame. The GPU renderer draws them all (perspective meshes once
// made the whole frame fall back to the software renderer); the GPU frame
// tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuTriangles extends Sprite {
  private var mover:Shape;
  private var frames:int = 0;

  public function GpuTriangles() {
    var bd:BitmapData = new BitmapData(32, 32, false, 0);
    for (var y:int = 0; y < 32; y++)
      for (var x:int = 0; x < 32; x++)
        bd.setPixel(x, y, ((x * 8) << 16) | ((y * 8) << 8) | (((x ^ y) & 8) ? 0xff : 0x40));
    var quad:Vector.<int> = Vector.<int>([0, 1, 2, 2, 3, 0]);

    var solid:Shape = new Shape();
    solid.graphics.beginFill(0xc03020);
    solid.graphics.drawTriangles(Vector.<Number>([10, 10, 90, 10, 10, 90, 100, 20, 100, 100, 20, 100]));
    solid.graphics.endFill();
    addChild(solid);

    var uv:Shape = new Shape();
    uv.x = 110;
    uv.graphics.beginBitmapFill(bd, null, false, true);
    uv.graphics.drawTriangles(Vector.<Number>([0, 0, 90, 0, 90, 90, 0, 90]), quad,
                              Vector.<Number>([0, 0, 1, 0, 1, 1, 0, 1]));
    uv.graphics.endFill();
    addChild(uv);

    var trapezoid:Vector.<Number> = Vector.<Number>([20, 0, 70, 0, 90, 90, 0, 90]);
    var depths:Vector.<Number> = Vector.<Number>([0, 0, 2, 1, 0, 2, 1, 1, 1, 0, 1, 1]);
    var wrapped:Vector.<Number> = Vector.<Number>([0, 0, 2, 3, 0, 2, 3, 2, 1, 0, 2, 1]);
    addChild(perspective(bd, trapezoid, quad, depths, true, true, 210, 0));
    addChild(perspective(bd, trapezoid, quad, depths, false, false, 310, 0));
    addChild(perspective(bd, trapezoid, quad, wrapped, true, false, 410, 0));
    addChild(perspective(bd, trapezoid, quad, wrapped, false, true, 410, 110));

    var culled:Shape = new Shape();
    culled.x = 10;
    culled.y = 110;
    culled.graphics.beginFill(0x20a040);
    culled.graphics.drawTriangles(Vector.<Number>([0, 0, 90, 0, 0, 90, 90, 90]), Vector.<int>([0, 1, 2, 1, 2, 3]),
                                  null, "positive");
    culled.graphics.endFill();
    culled.graphics.beginFill(0xa0a040);
    culled.graphics.drawTriangles(Vector.<Number>([0, 0, 90, 0, 0, 90, 90, 90]), Vector.<int>([0, 1, 2, 1, 2, 3]),
                                  null, "negative");
    culled.graphics.endFill();
    addChild(culled);

    var cut:Shape = new Shape();
    cut.x = 110;
    cut.y = 110;
    cut.graphics.beginBitmapFill(bd, null, true, true);
    cut.graphics.drawTriangles(Vector.<Number>([0, 0, 90, 0, 0, 90, 90, 90]), Vector.<int>([0, 1, 2, 9, 1, 3]),
                               Vector.<Number>([0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1]));
    cut.graphics.endFill();
    addChild(cut);

    mover = perspective(bd, trapezoid, quad, depths, true, true, 260, 200);
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function perspective(bd:BitmapData, vertices:Vector.<Number>, indices:Vector.<int>, uvt:Vector.<Number>,
                               repeat:Boolean, smooth:Boolean, x:Number, y:Number):Shape {
    var s:Shape = new Shape();
    s.x = x;
    s.y = y;
    s.graphics.beginBitmapFill(bd, null, repeat, smooth);
    s.graphics.drawTriangles(vertices, indices, uvt);
    s.graphics.endFill();
    return s;
  }

  private function tick(e:Event):void {
    frames++;
    mover.x = 260 + frames * 13.3;
    mover.rotation = frames * 9;
    trace("frame " + frames + " mover " + Math.round(mover.x * 10) / 10 + " turned " + mover.rotation);
  }
}
}
