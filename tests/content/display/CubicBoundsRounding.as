// qel: --frames 1
package {
import tevix.display.*;
import tevix.geom.*;
// The outline box of a cubic curve: the extremes of the curve (roots of its
// derivative inside 0..1, evaluated in single precision) rounded to the
// nearest twip, not widened outward; a flat curve keeps a zero height.
public class CubicBoundsRounding extends Sprite {
  public function CubicBoundsRounding() {
    var cs:Array = [[0,0, 90,-40, -30,120, 60,50], [10,10, -50,80, 130,-70, 20,20], [0,0, 33,17, 67,33, 100,50], [5,5, 200,5, -100,5, 50,5]];
    for each (var c:Array in cs) {
      var s:Shape = new Shape(); s.graphics.beginFill(0);
      s.graphics.moveTo(c[0], c[1]); s.graphics.cubicCurveTo(c[2], c[3], c[4], c[5], c[6], c[7]);
      var r:Rectangle = s.getRect(s);
      trace(c.join(",") + ": twips " + Math.round(r.x * 20) + " " + Math.round(r.right * 20) + " " + Math.round(r.y * 20) + " " + Math.round(r.bottom * 20));
    }
  }
}
}
