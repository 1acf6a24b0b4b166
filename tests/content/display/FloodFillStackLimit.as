package {
import tevix.display.*;
import tevix.geom.*;
// floodFill keeps its pending row segments in one fixed stack of 15999:
// a region that needs more is filled only in part, and which part is the
// segment walk's. Combs of one-pixel teeth (every other row open, the rows
// between open at every other column) overflow it after about 32 rows; the
// counts (filled pixels, last row reached, its filled pixels and the row
// above's) come from a restatement of the walk in Python.
public class FloodFillStackLimit extends Sprite {
  public function FloodFillStackLimit() {
    var cases:Array = [[2000, 100, 0], [2001, 100, 0], [2000, 100, 1], [1999, 120, 1]];
    for each (var c:Array in cases) {
      var W:int = c[0], H:int = c[1], s:int = c[2];
      var b:BitmapData = new BitmapData(W, H, false, 0);
      for (var y:int = 1; y < H; y += 2)
        for (var x:int = 0; x < W; x++)
          if ((x + int(y / 2) * s) % 2 == 1) b.setPixel(x, y, 1);
      b.floodFill(0, 0, 2);
      var n:int = 0, last:int = 0, rows:Array = [];
      for (y = 0; y < H; y++) {
        var r:int = 0;
        for (x = 0; x < W; x++) if (b.getPixel(x, y) == 2) r++;
        rows.push(r); n += r; if (r) last = y;
      }
      trace(W + " " + H + " " + s + " " + n + " " + last + " " + rows[last] + " " + (last ? rows[last - 1] : 0));
    }
  }
}
}
