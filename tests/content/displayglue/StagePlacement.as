package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;

// Where objects stand on the stage, read through their transforms: the
// matrix to the stage, the colour transform down the chain and the pixel
// bounds, the same whether or not the host draws the stage (this run draws
// nothing). The matrices are rounded to 3 places: the stage's own scale is
// kept in 16.16 fixed point.
public class StagePlacement extends Sprite {
  private static function r(v:Number):Number { return Math.round(v * 1000) / 1000; }
  private static function m(x:Matrix):String {
    return x == null ? "null" : [r(x.a), r(x.b), r(x.c), r(x.d), r(x.tx), r(x.ty)].join(" ");
  }

  public function StagePlacement() {
    var outer:Sprite = new Sprite();
    outer.x = 10;
    addChild(outer);
    var inner:Sprite = new Sprite();
    inner.x = 5;
    inner.scaleY = 2;
    outer.addChild(inner);
    trace("root " + m(transform.concatenatedMatrix));
    trace("inner " + m(inner.transform.concatenatedMatrix));
    var shape:Shape = new Shape();
    shape.graphics.beginFill(0);
    shape.graphics.drawRect(0, 0, 10.5, 10.5);
    shape.graphics.endFill();
    shape.x = 3.3;
    inner.addChild(shape);
    trace("shape pixels " + shape.transform.pixelBounds);
    var loose:Sprite = new Sprite();
    loose.x = 7;
    var child:Shape = new Shape();
    child.x = 2;
    loose.addChild(child);
    trace("off the stage " + m(child.transform.concatenatedMatrix));
    outer.transform.colorTransform = new ColorTransform(0.5, 1, 1, 1, 10);
    inner.transform.colorTransform = new ColorTransform(0.5, 1, 1, 1, 4);
    trace("colours " + inner.transform.concatenatedColorTransform);
    inner.transform.matrix = new Matrix(1, 0, 0, 1, 10.57, NaN);
    trace("matrix set " + inner.transform.matrix + ", to the stage " + m(inner.transform.concatenatedMatrix));
  }
}
}
