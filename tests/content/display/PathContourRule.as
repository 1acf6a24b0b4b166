package {
import tevix.display.*;
// drawPath opens a fill contour at a drawing command only when the next
// command draws too (the batch's closing move counts as a command): a lone
// curve after a move is stroked but not filled; a curve followed by a line
// is filled (the closing move closes it); a later contour of two segments
// is filled while a lone segment before it is not; a no-op after a curve
// keeps the curve from opening a contour, and a contour opened later starts
// at the pen. White fill over black, the red stroke where asked; the
// curve's inside is read at (20, 4), under its apex at y = 10.
public class PathContourRule extends Sprite {
  private static function draw(commands:Array, data:Array, stroke:Boolean):BitmapData {
    var s:Shape = new Shape();
    if (stroke) s.graphics.lineStyle(2, 0xFF0000);
    s.graphics.beginFill(0xFFFFFF);
    s.graphics.drawPath(Vector.<int>(commands), Vector.<Number>(data));
    var b:BitmapData = new BitmapData(100, 30, false, 0);
    b.draw(s);
    return b;
  }
  public function PathContourRule() {
    var lone:BitmapData = draw([1, 3], [0, 0, 20, 20, 40, 0], true);
    trace("lone curve: inside " + lone.getPixel(20, 4).toString(16) + ", stroke " + lone.getPixel(20, 10).toString(16));
    var pair:BitmapData = draw([1, 3, 2], [0, 0, 20, 20, 40, 0, 0, 0], false);
    trace("curve and line: inside " + pair.getPixel(20, 4).toString(16));
    var later:BitmapData = draw([1, 3, 1, 3, 2], [0, 0, 20, 20, 40, 0, 50, 0, 70, 20, 90, 0, 50, 0], false);
    trace("lone then pair: first " + later.getPixel(20, 4).toString(16) + ", second " + later.getPixel(70, 4).toString(16));
    var gap:BitmapData = draw([1, 3, 0, 2], [0, 0, 20, 20, 40, 0, 0, 0], false);
    trace("no-op after the curve: inside " + gap.getPixel(20, 4).toString(16));
    // After a lone line (0,0)-(40,0) and a no-op, the contour of the next two
    // lines starts at the pen (40, 0) and closes back there: the triangle
    // (40,0) (90,0) (90,25), not one closed back to (0, 0) (which holds 35,5).
    var late:BitmapData = draw([1, 2, 0, 2, 2], [0, 0, 40, 0, 90, 0, 90, 25], false);
    trace("contour from the pen: " + late.getPixel(85, 2).toString(16) + " " + late.getPixel(35, 5).toString(16));
  }
}
}
