// Textured triangles, unsmoothed, mapped by (u, v) and by (u, v, t),
// clipped and repeating: u and v 0 and 1 lie on the centres of the first
// and last texels, each pixel read at its corner (a 5-texel row over 42
// pixels: runs of 6, 10, 11, 10 and 5). The GPU frame test draws it in cpu
// and gpu mode and wants the same pixels.
package {
import tevix.display.*;
public class GpuTexelCentres extends Sprite {
  public function GpuTexelCentres() {
    var bd:BitmapData = new BitmapData(5, 3, false, 0);
    var colours:Array = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF];
    for (var i:int = 0; i < 5; i++) for (var j:int = 0; j < 3; j++) bd.setPixel(i, j, colours[(i + j) % 5]);
    var v:Vector.<Number> = Vector.<Number>([0, 0, 42, 0, 42, 42, 0, 42]);
    var ix:Vector.<int> = Vector.<int>([0, 1, 2, 0, 2, 3]);
    var cases:Array = [[false, Vector.<Number>([0, 0, 1, 0, 1, 1, 0, 1])],
                       [true, Vector.<Number>([0, 0, 1, 0, 1, 1, 0, 1])],
                       [false, Vector.<Number>([0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1])],
                       [true, Vector.<Number>([0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2])]];
    var k:int = 0;
    for each (var c:Array in cases) {
      var s:Shape = new Shape();
      s.graphics.beginBitmapFill(bd, null, c[0], false);
      s.graphics.drawTriangles(v, ix, c[1]);
      s.graphics.endFill();
      s.x = 10 + 60 * k; s.y = 10;
      addChild(s);
      k++;
    }
    trace("drawn", k);
  }
}
}
