package {
import tevix.display.*;
// Textured triangles put u and v 0 and 1 on the centres of the bitmap's
// first and last pixels, with (u, v) pairs as with (u, v, t): a 5 x 1
// bitmap of five colours over a 42-pixel square (corners at whole pixels)
// samples, at pixel p of a row, column round(p x 4 / 42), a pixel's corner
// standing for it: runs of 6, 10, 11, 10 and 5 pixels, the same repeating
// or clipped, with t = 1 or t = 2 at every corner.
public class TriangleTexelCentres extends Sprite {
  public function TriangleTexelCentres() {
    var bd:BitmapData = new BitmapData(5, 1, false, 0);
    var colours:Array = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF];
    for (var i:int = 0; i < 5; i++) bd.setPixel(i, 0, colours[i]);
    var v:Vector.<Number> = Vector.<Number>([0, 0, 42, 0, 42, 42, 0, 42]);
    var ix:Vector.<int> = Vector.<int>([0, 1, 2, 0, 2, 3]);
    var cases:Array = [["uv", false, Vector.<Number>([0, 0, 1, 0, 1, 1, 0, 1])],
                       ["uv repeat", true, Vector.<Number>([0, 0, 1, 0, 1, 1, 0, 1])],
                       ["uvt 1", false, Vector.<Number>([0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1])],
                       ["uvt 2", true, Vector.<Number>([0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2])]];
    for each (var c:Array in cases) {
      var s:Shape = new Shape();
      s.graphics.beginBitmapFill(bd, null, c[1], false);
      s.graphics.drawTriangles(v, ix, c[2]);
      s.graphics.endFill();
      var out:BitmapData = new BitmapData(42, 42, false, 0xFFFFFF);
      out.draw(s);
      for each (var y:int in [5, 30]) {
        var runs:Array = [];
        var last:int = -1, n:int = 0;
        for (var x:int = 0; x < 42; x++) {
          var p:int = colours.indexOf(out.getPixel(x, y));
          if (p != last && n > 0) { runs.push(last + "x" + n); n = 0; }
          last = p;
          n++;
        }
        runs.push(last + "x" + n);
        trace(c[0], "row", y, runs.join(" "));
      }
    }
  }
}
}
