package {
import tevix.display.Sprite;
import tevix.geom.Matrix3D;
import tevix.geom.Orientation3D;
import tevix.geom.PerspectiveProjection;
import tevix.geom.Point;
import tevix.geom.Utils3D;
import tevix.geom.Vector3D;

// Matrix3D, Vector3D, PerspectiveProjection and Utils3D results, one line
// per case: a label and numbers the test holds against its own double
// reference.
public class Geom3DOps extends Sprite {
    private static function raw(label:String, m:Matrix3D):void { trace(label + " " + m.rawData.join(" ")); }
    private static function vec(label:String, v:Vector3D):void {
        trace(label + " " + v.x + " " + v.y + " " + v.z + " " + v.w);
    }
    private static function nums(label:String, v:Vector.<Number>):void { trace(label + " " + v.join(" ")); }

    private static const A:Vector.<Number> = Vector.<Number>([2, 0.5, -1, 0, 0.25, 3, 0.75, 0, 1, -0.5, 1.5, 0, 7, -3, 11, 1]);
    private static const B:Vector.<Number> = Vector.<Number>([0.8, -0.6, 0, 0.1, 0.6, 0.8, 0, -0.2, 0, 0, 1, 0.05, -4, 9, 2, 1.5]);

    public function Geom3DOps() {
        var m:Matrix3D = new Matrix3D();
        raw("identity", m);
        m.appendTranslation(10, -20, 5);
        raw("appendTranslation", m);
        m = new Matrix3D();
        m.appendRotation(30, Vector3D.X_AXIS);
        raw("rotX30", m);
        m.appendRotation(45, new Vector3D(1, 2, 3));
        raw("rotAxis123", m);
        m.appendRotation(90, Vector3D.Z_AXIS, new Vector3D(5, 6, 7));
        raw("rotPivot", m);
        m.prependRotation(-60, Vector3D.Y_AXIS);
        raw("prependRotY", m);
        m.appendScale(2, 3, 4);
        raw("appendScale", m);
        m.prependScale(0.5, -1, 2);
        raw("prependScale", m);
        m.prependTranslation(1, 2, 3);
        raw("prependTranslation", m);
        m.appendTranslation(-4, 5, -6);
        raw("appendTranslation2", m);

        var a:Matrix3D = new Matrix3D(A), b:Matrix3D = new Matrix3D(B);
        var c:Matrix3D = a.clone();
        c.append(b);
        raw("append", c);
        c = a.clone();
        c.prepend(b);
        raw("prepend", c);
        c = a.clone();
        trace("invertA " + c.invert());
        raw("inverseA", c);
        c = b.clone();
        trace("invertB " + c.invert());
        raw("inverseB", c);
        trace("detA " + a.determinant);
        trace("detB " + b.determinant);
        c = a.clone();
        c.transpose();
        raw("transpose", c);
        vec("transformVector", b.transformVector(new Vector3D(1.5, -2, 3, 9)));
        vec("deltaTransformVector", b.deltaTransformVector(new Vector3D(1.5, -2, 3, 9)));
        var vin:Vector.<Number> = Vector.<Number>([1, 2, 3, -4, 0.5, 6, 100]);
        var vout:Vector.<Number> = new Vector.<Number>();
        a.transformVectors(vin, vout);
        nums("transformVectors", vout);
        a.transformVectors(vin, vin);
        nums("transformVectorsInPlace", vin);
        vec("position", a.position);

        // Decompose a recomposed matrix in every style.
        var parts:Vector.<Vector3D> = new Vector.<Vector3D>();
        parts.push(new Vector3D(3, -4, 5), new Vector3D(0.3, -0.5, 1.2), new Vector3D(2, 0.5, 1.5));
        var r:Matrix3D = new Matrix3D();
        trace("recompose " + r.recompose(parts));
        raw("recomposed", r);
        var styles:Array = [Orientation3D.EULER_ANGLES, Orientation3D.QUATERNION, Orientation3D.AXIS_ANGLE];
        for each (var style:String in styles) {
            var d:Vector.<Vector3D> = r.decompose(style);
            vec("decompose." + style + ".t", d[0]);
            vec("decompose." + style + ".r", d[1]);
            vec("decompose." + style + ".s", d[2]);
            var back:Matrix3D = new Matrix3D();
            back.recompose(d, style);
            raw("roundTrip." + style, back);
        }
        var mirrored:Matrix3D = new Matrix3D();
        mirrored.appendScale(2, 2, -2);
        vec("mirroredScale", mirrored.decompose()[2]);
        var near:Matrix3D = new Matrix3D();
        near.appendScale(1.0005, 1, 1);
        vec("nearOneScale", near.decompose()[2]);

        // Interpolation between two rotations and translations.
        var from:Matrix3D = new Matrix3D(), to:Matrix3D = new Matrix3D();
        from.appendRotation(10, Vector3D.Z_AXIS);
        from.appendTranslation(0, 10, 0);
        to.appendRotation(110, Vector3D.Z_AXIS);
        to.appendTranslation(20, 30, -40);
        raw("interpolate", Matrix3D.interpolate(from, to, 0.25));
        var f2:Matrix3D = from.clone();
        f2.interpolateTo(to, 7);
        raw("interpolateClamped", f2);

        // pointAt: the at direction turns toward the target.
        var aim:Matrix3D = new Matrix3D();
        aim.appendTranslation(10, 20, 30);
        aim.pointAt(new Vector3D(-50, 80, 200), new Vector3D(0, 0, -1), new Vector3D(0, -1, 0));
        vec("pointAt.at", aim.deltaTransformVector(new Vector3D(0, 0, -1)));
        vec("pointAt.position", aim.position);

        // Vector3D.
        var v:Vector3D = new Vector3D(3, 4, 12, 2);
        var w:Vector3D = new Vector3D(-1, 2, 0.5, 7);
        trace("v3 " + v.length + " " + v.lengthSquared + " " + v.dotProduct(w) + " " + v + " " +
              Vector3D.distance(v, w));
        vec("cross", v.crossProduct(w));
        vec("add", v.add(w));
        var n:Vector3D = v.clone();
        trace("normalize " + n.normalize());
        vec("normalized", n);
        var p:Vector3D = v.clone();
        p.project();
        vec("project", p);
        trace("angle " + Vector3D.angleBetween(Vector3D.X_AXIS, Vector3D.Y_AXIS) + " " +
              Vector3D.angleBetween(v, v));
        trace("equals " + v.equals(new Vector3D(3, 4, 12, 0)) + " " + v.equals(new Vector3D(3, 4, 12, 0), true) + " " +
              v.nearEquals(new Vector3D(3.01, 4, 12, 2.5), 0.1) + " " + v.nearEquals(new Vector3D(3.01, 4, 12, 2.5), 0.1, true));
        var z:Vector3D = new Vector3D();
        trace("zero " + z.normalize() + " " + z);

        // PerspectiveProjection and Utils3D.
        var pp:PerspectiveProjection = new PerspectiveProjection();
        trace("projection " + pp.fieldOfView + " " + pp.projectionCenter + " " + pp.focalLength);
        pp.focalLength = 250;
        trace("focal250 " + pp.fieldOfView);
        pp.fieldOfView = 90;
        pp.projectionCenter = new Point(10, 20);
        raw("toMatrix3D", pp.toMatrix3D());
        trace("centre " + pp.projectionCenter);
        vec("projectVector.identity", Utils3D.projectVector(new Matrix3D(), new Vector3D(5, 6, 7, 8)));
        vec("projectVector.B", Utils3D.projectVector(b, new Vector3D(5, 6, 7, 8)));
        var verts:Vector.<Number> = Vector.<Number>([1, 2, 3, 4, 5, 6]);
        var proj:Vector.<Number> = new Vector.<Number>();
        var uvts:Vector.<Number> = Vector.<Number>([0.25, 0.75, 0, 0.5, 0.5, 0]);
        Utils3D.projectVectors(b, verts, proj, uvts);
        nums("projectVectors", proj);
        nums("projectVectors.uvts", uvts);
        var seven:Vector.<Number> = Vector.<Number>([1, 2, 3, 4, 5, 6, 7]);
        var p2:Vector.<Number> = new Vector.<Number>(), u2:Vector.<Number> = new Vector.<Number>();
        Utils3D.projectVectors(b, seven, p2, u2);
        trace("projectVectors7 " + p2.length + " " + u2.length + " " + p2.join(","));
        var scaled:Matrix3D = new Matrix3D();
        scaled.appendScale(3, 3, 3);
        scaled.appendTranslation(1, 2, 3);
        raw("pointTowards0", Utils3D.pointTowards(0, scaled, new Vector3D(0, 0, 100)));
        var towards:Matrix3D = Utils3D.pointTowards(1, scaled, new Vector3D(40, -30, 100), new Vector3D(0, 0, -1),
                                                    new Vector3D(0, -1, 0));
        vec("pointTowards1.at", towards.deltaTransformVector(new Vector3D(0, 0, -1)));
    }
}
}
