package {
import tevix.display.Sprite;
import tevix.geom.Matrix3D;
import tevix.geom.PerspectiveProjection;
import tevix.geom.Utils3D;
import tevix.geom.Vector3D;

// Bad input to the 3D geometry classes: each case traces the error id it
// threw (or "ok") and what it left behind.
public class Geom3DErrors extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            f();
            trace(label + " ok");
        } catch (e:Error) {
            trace(label + " " + e.errorID + " " + (e is ArgumentError ? "ArgumentError" : e is TypeError ? "TypeError" : "Error"));
        }
    }

    public function Geom3DErrors() {
        var m:Matrix3D = new Matrix3D();
        attempt("scaleZero", function():void { m.appendScale(1, 0, 1); });
        attempt("prependScaleZero", function():void { m.prependScale(0, 1, 1); });
        attempt("scaleNaN", function():void { new Matrix3D().appendScale(1, NaN, 1); });
        attempt("appendNull", function():void { m.append(null); });
        attempt("rotationNullAxis", function():void { m.appendRotation(10, null); });
        attempt("transformNull", function():void { m.transformVector(null); });
        attempt("decomposeNull", function():void { m.decompose(null); });
        attempt("decomposeBad", function():void { m.decompose("sideways"); });
        attempt("copyRowBad", function():void { m.copyRowTo(4, new Vector3D()); });
        var twenty:Vector.<Number> = new Vector.<Number>(20);
        attempt("copyRawDataFrom5", function():void { m.copyRawDataFrom(twenty, 5); });
        attempt("copyRawDataFrom4", function():void { m.copyRawDataFrom(twenty, 4); });
        attempt("copyRawDataFromNull", function():void { m.copyRawDataFrom(null); });
        trace("after copy " + m.rawData.join(","));
        var q:Vector.<Vector3D> = new Vector.<Vector3D>();
        q.push(new Vector3D(), new Vector3D(0.3, 0, 0, Math.sqrt(0.9 - 0.09)), new Vector3D(1, 1, 1));
        attempt("recomposeShortQuaternion", function():void { new Matrix3D().recompose(q, "quaternion"); });
        var two:Vector.<Vector3D> = new Vector.<Vector3D>();
        two.push(new Vector3D(), new Vector3D());
        trace("recomposeTwo " + new Matrix3D().recompose(two));

        var zeroRow:Matrix3D = new Matrix3D(Vector.<Number>([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0]));
        zeroRow.copyRowFrom(1, new Vector3D(0, 0, 0, 0));
        var before:String = zeroRow.rawData.join(",");
        trace("invertSingular " + zeroRow.invert() + " " + (zeroRow.rawData.join(",") == before));
        var nan:Matrix3D = new Matrix3D(Vector.<Number>([NaN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]));
        trace("invertNaN " + nan.invert() + " det " + nan.determinant);
        var huge:Matrix3D = new Matrix3D();
        huge.appendScale(1e30, 1e30, 1e30);
        huge.appendScale(1e30, 1e30, 1e30);
        trace("huge " + huge.rawData[0] + " " + huge.determinant + " " + huge.invert());
        var wrong:Matrix3D = new Matrix3D();
        wrong.rawData = Vector.<Number>([1, 2, 3]);
        wrong.rawData = null;
        trace("wrongLength " + wrong.rawData.join(","));
        trace("shortConstructor " + new Matrix3D(Vector.<Number>([5, 5])).rawData.join(","));
        var flat:Matrix3D = new Matrix3D();
        flat.rawData = Vector.<Number>([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
        trace("singularUnowned " + flat.determinant);
        attempt("pointAtNull", function():void { m.pointAt(null); });
        var still:Matrix3D = new Matrix3D();
        still.pointAt(new Vector3D(0, 0, 0));
        trace("pointAtOwnPosition " + still.rawData.join(","));

        var p:PerspectiveProjection = new PerspectiveProjection();
        attempt("fov180", function():void { p.fieldOfView = 180; });
        attempt("fov0", function():void { p.fieldOfView = 0; });
        attempt("fovNaN", function():void { p.fieldOfView = NaN; });
        attempt("focal0", function():void { p.focalLength = 0; });
        attempt("focalInfinity", function():void { p.focalLength = Infinity; });
        attempt("centreNull", function():void { p.projectionCenter = null; });
        trace("projection kept " + p.fieldOfView);
        attempt("utils3DNew", function():void { new Utils3D(); });
        attempt("projectVectorNull", function():void { Utils3D.projectVector(null, new Vector3D()); });
        attempt("projectVectorsNull", function():void { Utils3D.projectVectors(m, null, null, null); });
        attempt("pointTowardsNull", function():void { Utils3D.pointTowards(0, m, null); });
        attempt("interpolateNull", function():void { Matrix3D.interpolate(null, m, 0.5); });
    }
}
}
