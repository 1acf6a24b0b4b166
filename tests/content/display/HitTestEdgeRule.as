package {
import tevix.display.*;
// The point-in-shape test of hitTestPoint with the shape flag counts the
// edges that the ray from the point toward +x crosses, over the rows an
// edge holds from its upper end up to, not including, its lower end. A
// point on a rectangle's left side is crossed by both sides (even: out), on
// its right side by that side alone (odd: in); its top row is in, its
// bottom row out. At the default quality a device unit is a quarter pixel,
// so 0.25 px inside the left side is in and 0.25 px right of the right
// side is out. Fill rules: two overlapping squares drawn the same way round
// are in where they overlap under the non-zero rule, out under even-odd.
public class HitTestEdgeRule extends Sprite {
  private static function square(winding:String):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(0xFF);
    var c:Vector.<int> = Vector.<int>([1, 2, 2, 2, 2, 1, 2, 2, 2, 2]);
    var p:Vector.<Number> = Vector.<Number>([100, 10, 140, 10, 140, 50, 100, 50, 100, 10,
                                              120, 30, 160, 30, 160, 70, 120, 70, 120, 30]);
    s.graphics.drawPath(c, p, winding);
    return s;
  }
  public function HitTestEdgeRule() {
    var s:Shape = new Shape();
    s.graphics.beginFill(0xFF0000);
    s.graphics.drawRect(10, 10, 20, 20);
    addChild(s);
    var out:Array = [];
    for each (var p:Array in [[10, 20], [30, 20], [20, 10], [20, 30], [10.25, 20], [9.75, 20], [30.25, 20],
                              [29.75, 20], [20, 10.25], [20, 9.75], [20, 29.75], [10, 10], [30, 10], [30, 30],
                              [10, 30], [30, 29.75]])
      out.push(p[0] + "," + p[1] + " " + s.hitTestPoint(p[0], p[1], true));
    trace(out.join("\n"));
    for each (var w:String in ["nonZero", "evenOdd"]) {
      var q:Shape = square(w);
      addChild(q);
      trace(w + ": overlap " + q.hitTestPoint(130, 40, true) + ", first " + q.hitTestPoint(110, 20, true) +
            ", second " + q.hitTestPoint(150, 60, true) + ", outside " + q.hitTestPoint(110, 60, true));
    }
  }
}
}
