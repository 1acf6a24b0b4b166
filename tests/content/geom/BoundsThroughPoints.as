package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

// Bounds are whole twips: each box is mapped by the matrices gathered down
// to it, every product rounded to the nearest twip, ties to the even one.
// - a 10-pixel square under a = 1/3 (0.33333334 in single precision) is
//   round(66.67) = 67 twips wide: width 3.35;
// - a 5-twip square (0.25 pixels) at scale 0.5 inside a sprite is
//   round(2.5) = 2 twips in the sprite's space: (0, 0, 0.1, 0.1).
// getBounds into another object's space measures the box in the object's
// own space and takes its four corners to the stage and on into the target's
// space as localToGlobal and globalToLocal take points: whole twips, each
// mapped coordinate rounded, and the box of the four mapped corners.
// - a 10-pixel square (200 twips) under (0.8, 0.6, -0.6, 0.8): the corners
//   go to (0, 0), (160, 120), (-120, 160) and (40, 280) twips, so
//   (-6, 0, 14, 14) pixels;
// - a sprite turned by (0.6, 0.8, -0.8, 0.6) holding that square turned
//   back by (0.6, -0.8, 0.8, 0.6): its own box is x 0..280, y -160..120
//   twips, whose corners map to x -96..296 and y -96..296 twips, so
//   (-4.8, -4.8, 19.6, 19.6) pixels (the turns cancel, the box does not);
// - a square moved 3 pixels to the right, measured in the space of a
//   sprite that cannot be inverted: the stage box, (3, 0, 10, 10).
public class BoundsThroughPoints extends Sprite {
  private static function square():Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(0);
    s.graphics.drawRect(0, 0, 10, 10);
    return s;
  }

  public function BoundsThroughPoints() {
    var third:Shape = square();
    addChild(third);
    third.transform.matrix = new Matrix(1 / 3, 0, 0, 1, 0, 0);
    trace("square at a third: width " + third.width);

    var small:Sprite = new Sprite();
    addChild(small);
    var tiny:Shape = new Shape();
    tiny.graphics.beginFill(0);
    tiny.graphics.drawRect(0, 0, 0.25, 0.25);
    small.addChild(tiny);
    tiny.scaleX = tiny.scaleY = 0.5;
    trace("5 twips at half scale: " + small.getBounds(small));

    var turned:Shape = square();
    addChild(turned);
    turned.transform.matrix = new Matrix(0.8, 0.6, -0.6, 0.8, 0, 0);
    trace("turned square: " + turned.getBounds(this));

    var holder:Sprite = new Sprite();
    addChild(holder);
    holder.transform.matrix = new Matrix(0.6, 0.8, -0.8, 0.6, 0, 0);
    var back:Shape = square();
    holder.addChild(back);
    back.transform.matrix = new Matrix(0.6, -0.8, 0.8, 0.6, 0, 0);
    trace("turned and turned back: " + holder.getBounds(this));

    var moved:Shape = square();
    addChild(moved);
    moved.x = 3;
    var flat:Sprite = new Sprite();
    addChild(flat);
    flat.transform.matrix = new Matrix(0, 0, 0, 0, 5, 5);
    trace("into a singular space: " + moved.getBounds(flat));
  }
}
}
