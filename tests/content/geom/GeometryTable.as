package {
import tevix.display.MorphShape;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Point;
import tevix.geom.Vector3D;
import tevix.accessibility.Accessibility;

// The script geometry classes: each row a case and its answer.
public class GeometryTable extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  public function GeometryTable() {
    row("ColorTransform defaults", function():* { return new ColorTransform(); });
    row("color 0x336699", function():* { var c:ColorTransform = new ColorTransform(1, 1, 1, 0.5); c.color = 0x336699; return c; });
    row("color read", function():* { return new ColorTransform(1, 1, 1, 1, 300.7, -1, 2.2).color.toString(16); });
    row("ColorTransform concat", function():* {
      var c:ColorTransform = new ColorTransform(0.5, 1, 2, 0.5, 10, 20, 30, 40);
      c.concat(new ColorTransform(2, 0.5, 1, 2, 1, 2, 3, 4));
      return c;
    });
    row("Matrix defaults", function():* { return new Matrix(); });
    row("createBox", function():* { var m:Matrix = new Matrix(); m.createBox(2, 3, 0, 5, 6); return m; });
    row("createGradientBox", function():* { var m:Matrix = new Matrix(); m.createGradientBox(100, 50); return [m.a == 100 / 1638.4, m.d == 50 / 1638.4, m.tx, m.ty].join(); });
    row("invert axis-aligned", function():* { var m:Matrix = new Matrix(2, 0, 0, 4, 2, 4); m.invert(); return m; });
    row("invert skewed", function():* { var m:Matrix = new Matrix(0, 2, 4, 0, 8, 8); m.invert(); return m; });
    row("invert singular", function():* { var m:Matrix = new Matrix(1, 2, 2, 4, 3, 3); m.invert(); return m; });
    row("concat plain", function():* { var m:Matrix = new Matrix(2, 0, 0, 3, 1, 1); m.concat(new Matrix(4, 0, 0, 5, 10, 20)); return m; });
    row("concat skewed", function():* { var m:Matrix = new Matrix(1, 1, 0, 1, 1, 2); m.concat(new Matrix(1, 0, 1, 1, 0, 0)); return m; });
    row("scale", function():* { var m:Matrix = new Matrix(1, 2, 3, 4, 5, 6); m.scale(2, 10); return m; });
    row("translate", function():* { var m:Matrix = new Matrix(); m.translate(3, -4); return m; });
    row("rotate moves the translation", function():* { var m:Matrix = new Matrix(1, 0, 0, 1, 10, 0); m.rotate(Math.PI / 2); return [Math.round(m.a), Math.round(m.b), Math.round(m.c), Math.round(m.d), Math.round(m.tx), Math.round(m.ty)].join(); });
    row("transformPoint", function():* { return new Matrix(1, 2, 3, 4, 5, 6).transformPoint(new Point(1, 1)); });
    row("deltaTransformPoint", function():* { return new Matrix(1, 2, 3, 4, 5, 6).deltaTransformPoint(new Point(1, 1)); });
    row("transformPoint null", function():* { return new Matrix().transformPoint(null); });
    row("setTo", function():* { var m:Matrix = new Matrix(); m.setTo(6, 5, 4, 3, 2, 1); return m; });
    row("copyFrom", function():* { var m:Matrix = new Matrix(); m.copyFrom(new Matrix(1, 2, 3, 4, 5, 6)); return m; });
    row("identity", function():* { var m:Matrix = new Matrix(1, 2, 3, 4, 5, 6); m.identity(); return m; });
    var src:Matrix = new Matrix(1, 2, 3, 4, 5, 6);
    for (var i:int = 0; i < 4; i++) {
      (function(n:int):void {
        row("copyRowTo " + n, function():* { var v:Vector3D = new Vector3D(-1, -1, -1); src.copyRowTo(n, v); return [v.x, v.y, v.z].join(); });
        row("copyColumnTo " + n, function():* { var v:Vector3D = new Vector3D(-1, -1, -1); src.copyColumnTo(n, v); return [v.x, v.y, v.z].join(); });
        row("copyRowFrom " + n, function():* { var m:Matrix = new Matrix(); m.copyRowFrom(n, new Vector3D(7, 8, 9)); return m; });
        row("copyColumnFrom " + n, function():* { var m:Matrix = new Matrix(); m.copyColumnFrom(n, new Vector3D(7, 8, 9)); return m; });
      })(i);
    }
    row("column round trip", function():* { var m:Matrix = new Matrix(); var w:Vector3D = new Vector3D(); m.copyColumnFrom(1, new Vector3D(3, 4, 5)); m.copyColumnTo(1, w); return [w.x, w.y, w.z].join(); });
    row("Accessibility active", function():* { return Accessibility.active; });
    row("Accessibility updateProperties", function():* { Accessibility.updateProperties(); return "ran"; });
    row("Accessibility sendEvent", function():* { Accessibility.sendEvent(new Sprite(), 0, 0); return "ran"; });
    row("new Accessibility", function():* { return new Accessibility(); });
    row("new MorphShape", function():* { return new MorphShape(); });
  }
}
}
