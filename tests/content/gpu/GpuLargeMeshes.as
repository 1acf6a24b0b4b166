// qel: --frames 3
// drawTriangles meshes of 75,000 vertices and 150,000 triangles: one solid,
// one bitmap-filled with uv coordinates and culled, one in perspective
// (uvt); the solid one moves by parts of a pixel and the perspective one
// turns. A textured mesh has a colour for each triangle: the GPU renderer
// must tessellate it in time linear in its triangles. The GPU frame tests
// draw it in cpu and gpu mode and compare the pictures; each frame traces
// the meshes' bounds.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;

public class GpuLargeMeshes extends Sprite {
  private var f:int = 0;
  private var meshes:Array = [];
  public function GpuLargeMeshes() {
    var bd:BitmapData = new BitmapData(64, 64, false, 0);
    for (var y:int = 0; y < 64; y++) for (var x:int = 0; x < 64; x++) bd.setPixel(x, y, ((x * 4) << 16) | ((y * 4) << 8) | (((x ^ y) & 8) ? 0xff : 0x30));
    // A grid of 300 x 250 cells: 75,000+ vertices, 150,000 triangles, uv and uvt.
    for (var k:int = 0; k < 3; k++) {
      var nx:int = 300, ny:int = 250;
      var v:Vector.<Number> = new Vector.<Number>();
      var uv:Vector.<Number> = new Vector.<Number>();
      var idx:Vector.<int> = new Vector.<int>();
      for (var j:int = 0; j <= ny; j++) for (var i:int = 0; i <= nx; i++) {
        var px:Number = i * 160 / nx, py:Number = j * 160 / ny;
        v.push(px + 8 * Math.sin(py * 0.1), py + 8 * Math.cos(px * 0.1));
        uv.push(i / nx, j / ny);
        if (k == 2) uv.push(1 + j / ny);
      }
      for (j = 0; j < ny; j++) for (i = 0; i < nx; i++) {
        var a:int = j * (nx + 1) + i;
        idx.push(a, a + 1, a + nx + 1, a + 1, a + nx + 2, a + nx + 1);
      }
      var s:Shape = new Shape();
      if (k == 0) s.graphics.beginFill(0x3080c0, 0.8); else s.graphics.beginBitmapFill(bd, null, true, k == 2);
      s.graphics.drawTriangles(v, idx, k == 0 ? null : uv, k == 1 ? "negative" : "none");
      s.graphics.endFill();
      s.x = 10 + k * 180; s.y = 20;
      addChild(s);
      meshes.push(s);
    }
    addEventListener(Event.ENTER_FRAME, tick);
  }
  private function tick(e:Event):void {
    f++;
    meshes[0].x += 0.3; meshes[2].rotation += 1;
    var out:Array = [];
    for (var i:int = 0; i < meshes.length; i++) {
      var r:Rectangle = meshes[i].getBounds(this);
      out.push(Math.round(r.x) + "," + Math.round(r.y) + " " + Math.round(r.width) + "x" + Math.round(r.height));
    }
    trace(f + ": " + out.join("; "));
  }
}
}
