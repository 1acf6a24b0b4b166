package {
import tevix.display.*;
import tevix.geom.*;
// Path and triangle data of the drawing API, seen in the pixels drawn:
// - drawPath moveTo(0,0), lineTo(8,0), lineTo(8,8) under a fill is closed
//   back to (0,0): the triangle above the diagonal is filled, below is not;
// - one lineTo after a moveTo opens no contour: nothing is filled;
// - drawTriangles without indices takes the vertices three by three: of 6,
//   two triangles (the left and right 8 x 8 squares' upper halves, 28 whole pixels and 8 cut by the diagonal each); a
//   vertex count that is no whole number of triangles is refused (2004);
// - an index equal to the vertex count stops at that triangle: a valid
//   triangle after it is not drawn.
public class PathTriangleData extends Sprite {
  private static function render(f:Function):BitmapData {
    var s:Shape = new Shape();
    s.graphics.beginFill(0xFFFFFF);
    f(s.graphics);
    var b:BitmapData = new BitmapData(16, 16, false, 0);
    b.draw(s);
    return b;
  }
  private static function white(b:BitmapData, x:int, y:int):int { return b.getPixel(x, y) == 0xFFFFFF ? 1 : 0; }
  private static function lit(b:BitmapData):int {
    var n:int = 0;
    for (var y:int = 0; y < 16; y++) for (var x:int = 0; x < 16; x++) if (b.getPixel(x, y) != 0) n++;
    return n;
  }

  public function PathTriangleData() {
    var closed:BitmapData = render(function(g:Graphics):void {
      g.drawPath(Vector.<int>([1, 2, 2]), Vector.<Number>([0, 0, 8, 0, 8, 8]));
    });
    trace("closed path: above " + white(closed, 6, 2) + ", below " + white(closed, 2, 6));
    var single:BitmapData = render(function(g:Graphics):void {
      g.drawPath(Vector.<int>([1, 2]), Vector.<Number>([0, 0, 8, 8]));
    });
    trace("one line: " + lit(single) + " pixels");
    var seven:BitmapData = render(function(g:Graphics):void {
      g.drawTriangles(Vector.<Number>([0, 0, 8, 0, 0, 8, 8, 0, 16, 0, 8, 8]));
    });
    trace("six vertices: " + white(seven, 2, 2) + " " + white(seven, 10, 2) + ", left lower " + white(seven, 6, 6) +
          ", " + lit(seven) + " pixels");
    try {
      new Shape().graphics.drawTriangles(Vector.<Number>([0, 0, 8, 0, 0, 8, 8, 0, 16, 0, 8, 8, 0, 8]));
      trace("seven vertices drawn");
    } catch (e:ArgumentError) {
      trace("seven vertices: " + e.errorID);
    }
    var stopped:BitmapData = render(function(g:Graphics):void {
      g.drawTriangles(Vector.<Number>([0, 0, 8, 0, 0, 8, 16, 16]), Vector.<int>([0, 1, 2, 0, 2, 4, 1, 2, 3]));
    });
    trace("stopped at index 4: first " + white(stopped, 2, 2) + ", after " + white(stopped, 12, 12));
  }
}
}
