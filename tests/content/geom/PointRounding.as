package {
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Point;

// localToGlobal and globalToLocal map whole twips through the matrix the
// player gathers (single-precision elements, each translation rounded as it
// is appended) and round every mapped coordinate to the nearest twip, ties
// to the even one. Each row: the input twips and the answers in twips.
// - scale 0.5: 1 3 5 7 -1 -3 give 0.5 1.5 2.5 3.5 -0.5 -1.5, so 0 2 2 4 0 -2;
// - a child at (1, 3) twips under a scale of 0.5: its translation becomes
//   round(0.5) = 0 and round(1.5) = 2, and (1, 3) then maps to
//   0 + round(0.5) = 0 and 2 + round(1.5) = 4;
// - back through a = d = 3 at tx = 22 twips: the inverse's translation is
//   -round(22 / 3) = -7 and a point x maps to -7 + round(x / 3) (x / 3 in
//   single precision): 0 2 4 11 100 give -7 -6 -6 -3 26;
// - back through a quarter turn that doubles (b = 2, c = -2): the inverse
//   has b = -0.5 and c = 0.5, so (3, 5) maps to (round(2.5), round(-1.5)),
//   (2, -2).
public class PointRounding extends Sprite {
  private static function twips(p:Point):String { return Math.round(p.x * 20) + "/" + Math.round(p.y * 20); }

  public function PointRounding() {
    var half:Sprite = new Sprite();
    addChild(half);
    half.scaleX = half.scaleY = 0.5;
    var out:Array = [];
    for each (var t:int in [1, 3, 5, 7, -1, -3])
      out.push(twips(half.localToGlobal(new Point(t / 20, t / 20))));
    trace("scale 0.5 to stage: " + out.join(" "));

    var child:Sprite = new Sprite();
    half.addChild(child);
    child.transform.matrix = new Matrix(1, 0, 0, 1, 1 / 20, 3 / 20);
    trace("child under scale 0.5 to stage: " + twips(child.localToGlobal(new Point(1 / 20, 3 / 20))));

    var third:Sprite = new Sprite();
    addChild(third);
    third.transform.matrix = new Matrix(3, 0, 0, 3, 22 / 20, 0);
    out = [];
    for each (t in [0, 2, 4, 11, 100])
      out.push(twips(third.globalToLocal(new Point(t / 20, t / 20))));
    trace("stage to scale 3: " + out.join(" "));

    var turned:Sprite = new Sprite();
    addChild(turned);
    turned.transform.matrix = new Matrix(0, 2, -2, 0, 0, 0);
    trace("stage to doubled quarter turn: " + twips(turned.globalToLocal(new Point(3 / 20, 5 / 20))));
  }
}
}
