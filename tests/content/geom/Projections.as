package {
import tevix.display.Sprite;
import tevix.geom.*;
// PerspectiveProjection and Utils3D from script: the defaults of a new
// projection, focal length and field of view in terms of each other, their
// refused values (2182, 2186) and null centre (2007); projecting single
// vectors and vertex lists (lengthened outputs, nothing projected from a
// partial triple, both ways agreeing to the bit), and pointTowards.
public class Projections extends Sprite {
  private function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + e.name + " " + e.errorID); }
  }
  private static function round(n:Number):Number { return Math.round(n * 10000) / 10000; }
  private static function list(v:Vector.<Number>):String { var a:Array = []; for each (var n:Number in v) a.push(round(n)); return a.join(","); }
  public function Projections() {
    t("new", function():* { var p:PerspectiveProjection = new PerspectiveProjection(); return [p.fieldOfView, p.projectionCenter, round(p.focalLength)].join(" "); });
    t("focalLength 250", function():* { var p:PerspectiveProjection = new PerspectiveProjection(); p.focalLength = 250; return round(p.fieldOfView) + " " + round(p.focalLength); });
    t("fieldOfView 120", function():* { var p:PerspectiveProjection = new PerspectiveProjection(); p.fieldOfView = 120; return round(p.focalLength); });
    for each (var fov:Number in [0, 180, -1, NaN])
      t("fieldOfView " + fov, function():* { new PerspectiveProjection().fieldOfView = fov; return "set"; });
    for each (var fl:Number in [0, -5, Infinity, NaN])
      t("focalLength " + fl, function():* { new PerspectiveProjection().focalLength = fl; return "set"; });
    t("projectionCenter null", function():* { new PerspectiveProjection().projectionCenter = null; return "set"; });
    t("projectionCenter", function():* { var p:PerspectiveProjection = new PerspectiveProjection(); p.projectionCenter = new Point(10, 20); return p.projectionCenter; });
    t("toMatrix3D", function():* { return list(new PerspectiveProjection().toMatrix3D().rawData); });
    t("new Utils3D", function():* { return new Utils3D(); });
    t("projectVector identity", function():* { var v:Vector3D = Utils3D.projectVector(new Matrix3D(), new Vector3D(1, 2, 3, 9)); return [v.x, v.y, v.z, v.w]; });
    t("projectVector null matrix", function():* { return Utils3D.projectVector(null, new Vector3D()); });
    t("projectVector null vector", function():* { return Utils3D.projectVector(new Matrix3D(), null); });
    t("projectVectors 7 values", function():* {
      var p:Vector.<Number> = new Vector.<Number>(), u:Vector.<Number> = new Vector.<Number>();
      Utils3D.projectVectors(new Matrix3D(), Vector.<Number>([1, 2, 3, 4, 5, 6, 7]), p, u);
      return p.length + " " + u.length + " " + list(p) + " / " + list(u);
    });
    t("projectVectors null uvts", function():* { Utils3D.projectVectors(new Matrix3D(), new Vector.<Number>(), new Vector.<Number>(), null); return "done"; });
    t("projectVectors agree with projectVector", function():* {
      var m:Matrix3D = new PerspectiveProjection().toMatrix3D();
      m.prependTranslation(0.1, 0.3, 7.7);
      m.prependRotation(33, new Vector3D(1, 2, 3));
      var verts:Vector.<Number> = Vector.<Number>([1 / 3, 2 / 7, 5.1, -0.7, 9.3, 1 / 9]);
      var p:Vector.<Number> = new Vector.<Number>(), u:Vector.<Number> = Vector.<Number>([5, 6, 0, 7, 8, 0]);
      Utils3D.projectVectors(m, verts, p, u);
      var same:Boolean = true;
      for (var k:int = 0; k < 2; k++) {
        var one:Vector3D = Utils3D.projectVector(m, new Vector3D(verts[3 * k], verts[3 * k + 1], verts[3 * k + 2]));
        same = same && one.x == p[2 * k] && one.y == p[2 * k + 1] && 1 / one.w == u[3 * k + 2];
      }
      return same + " uv kept " + [u[0], u[1], u[3], u[4]];
    });
    t("pointTowards 0 drops the scale", function():* {
      var m:Matrix3D = new Matrix3D();
      m.appendScale(2, 2, 2);
      m.appendTranslation(1, 2, 3);
      return list(Utils3D.pointTowards(0, m, new Vector3D(0, 0, 10)).rawData);
    });
    t("pointTowards 1", function():* { return list(Utils3D.pointTowards(1, new Matrix3D(), new Vector3D(0, 0, 10)).rawData); });
    t("pointTowards null matrix", function():* { return Utils3D.pointTowards(0, null, new Vector3D()); });
    t("pointTowards null target", function():* { return Utils3D.pointTowards(0, new Matrix3D(), null); });
  }
}
}
