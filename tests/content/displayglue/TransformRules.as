package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Matrix3D;
import tevix.geom.Point;
import tevix.geom.Transform;
import tevix.geom.Vector3D;

// What a display object's transform stores and hands back: matrices in
// twips and float coefficients, colour transforms in 8.8, the 2D/3D
// switches, and the matrices to the stage.
public class TransformRules extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  // Seven places: a float coefficient's error stays below them, a 16.16
  // one's does not.
  private static function r(v:Number):Number { return Math.round(v * 1e7) / 1e7; }
  private static function m(x:Matrix):String {
    return x == null ? "null" : [r(x.a), r(x.b), r(x.c), r(x.d), r(x.tx), r(x.ty)].join(", ");
  }

  public function TransformRules() {
    row("matrix tx 10.57, ty NaN", function():* {
      var s:Shape = new Shape();
      s.transform.matrix = new Matrix(1, 0, 0, 1, 10.57, NaN);
      return s.transform.matrix;
    });
    // Kept as floats: each reads back as the nearest float.
    row("matrix coefficients", function():* {
      var s:Shape = new Shape();
      s.transform.matrix = new Matrix(0.3, 0.1, -0.7, 2.5, 0, 0);
      return s.transform.matrix;
    });
    // Scale and rotation still come out in 16.16 (a turn of 90 degrees
    // keeps exact zeros), held in the float form.
    row("scaleX 0.3, rotation 30", function():* {
      var s:Shape = new Shape();
      s.scaleX = 0.3;
      s.rotation = 30;
      return m(s.transform.matrix);
    });
    row("colorTransform 0.5 / 10.9", function():* {
      var s:Shape = new Shape();
      s.transform.colorTransform = new ColorTransform(0.5, 1, 1, 1, 10.9);
      var c:ColorTransform = s.transform.colorTransform;
      return c.redMultiplier + " " + c.redOffset;
    });
    row("colorTransform null", function():* { new Shape().transform.colorTransform = null; return "kept"; });
    row("new Transform(null)", function():* { return new Transform(null); });
    row("matrix null makes 3D", function():* {
      var s:Shape = new Shape();
      s.transform.matrix = null;
      return s.transform.matrix + " " + (s.transform.matrix3D != null);
    });
    row("one Matrix3D, two objects", function():* {
      var m:Matrix3D = new Matrix3D();
      var a:Shape = new Shape();
      a.transform.matrix3D = m;
      a.transform.matrix3D = m;
      new Shape().transform.matrix3D = m;
      return "kept";
    });
    row("singular Matrix3D", function():* { new Shape().transform.matrix3D = new Matrix3D(new Vector.<Number>(16)); return "kept"; });
    row("matrix3D null: 2D again", function():* {
      var s:Shape = new Shape();
      s.z = 5;
      var m:Matrix3D = s.transform.matrix3D;
      var same:Boolean = s.transform.matrix3D == m;
      s.transform.matrix3D = null;
      return same + " " + s.transform.matrix + " " + s.transform.matrix3D + " kept z " + m.position.z;
    });
    var self:Sprite = this;
    row("getRelativeMatrix3D of a 2D object", function():* { return new Shape().transform.getRelativeMatrix3D(self); });
    row("getRelativeMatrix3D(null)", function():* { var s:Shape = new Shape(); s.z = 1; return s.transform.getRelativeMatrix3D(null); });

    // The matrix to the stage: the device's scale taken out again leaves
    // the objects' own, without 16.16 rounding.
    var p:Sprite = new Sprite();
    p.x = 10;
    p.y = 4;
    p.alpha = 0.5;
    addChild(p);
    var s:Shape = new Shape();
    s.x = 5;
    s.alpha = 0.5;
    p.addChild(s);
    row("concatenatedMatrix", function():* { return m(s.transform.concatenatedMatrix); });
    row("concatenatedColorTransform alpha", function():* { return s.transform.concatenatedColorTransform.alphaMultiplier; });
    p.scaleX = 2;
    p.rotation = 90;
    row("concatenatedMatrix turned and scaled", function():* { return m(s.transform.concatenatedMatrix); });
    row("localToGlobal agrees", function():* { return s.localToGlobal(new Point(1, 0)); });
  }
}
}
