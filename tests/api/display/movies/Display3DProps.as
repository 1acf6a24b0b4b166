package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Matrix3D;
import tevix.geom.PerspectiveProjection;
import tevix.geom.Point;
import tevix.geom.Vector3D;

// The 3D properties of display objects and Transform's 3D side.
public class Display3DProps extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            f();
            trace(label + " ok");
        } catch (e:Error) {
            trace(label + " " + e.errorID);
        }
    }
    private static function fixed(v:Vector.<Number>):String {
        var out:Array = [];
        for each (var n:Number in v) out.push(Math.abs(n) < 5e-7 ? "0" : n.toFixed(4));
        return out.join(",");
    }

    public function Display3DProps() {
        var s:Sprite = new Sprite();
        s.x = 10;
        s.y = 20;
        trace("2d " + s.z + " " + s.rotationX + " " + s.rotationY + " " + s.scaleZ + " " + (s.transform.matrix3D == null) +
              " " + (s.transform.matrix != null));
        s.z = 100;
        trace("3d " + (s.transform.matrix == null) + " " + (s.transform.concatenatedMatrix == null) + " " +
              fixed(s.transform.matrix3D.rawData));
        s.rotationY = 30;
        trace("rotationY " + s.rotationY.toFixed(4) + " " + s.rotationX.toFixed(4) + " " + s.rotationZ.toFixed(4) + " " +
              fixed(s.transform.matrix3D.rawData));
        s.rotation = 45;
        trace("rotation " + s.rotationZ.toFixed(4) + " " + s.rotation.toFixed(4));
        s.scaleX = 0;
        trace("scaleX0 " + s.scaleX);
        s.scaleX = NaN;
        trace("scaleXNaN " + s.scaleX);
        s.scaleX = 2;
        s.scaleZ = 3;
        trace("scales " + s.scaleX.toFixed(4) + " " + s.scaleY.toFixed(4) + " " + s.scaleZ.toFixed(4));
        s.x = 12;
        s.z = NaN;
        trace("moved " + s.x + " " + s.y + " " + s.z);

        // The bound Matrix3D pushes its changes to the object.
        var m:Matrix3D = s.transform.matrix3D;
        trace("same " + (m == s.transform.matrix3D));
        m.identity();
        m.appendTranslation(5, 6, 7);
        trace("pushed " + s.x + " " + s.y + " " + s.z + " " + s.rotationY + " " + s.scaleX);
        s.z = 9;
        trace("pulled " + m.position);
        var t:Sprite = new Sprite();
        attempt("secondOwner", function():void { t.transform.matrix3D = m; });
        var singular:Vector.<Number> = Vector.<Number>([1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
        attempt("singularRawData", function():void { m.rawData = singular; });
        trace("kept " + m.position + " " + s.x);
        attempt("singularAssigned", function():void { t.transform.matrix3D = new Matrix3D(singular); });
        trace("t stays 2d " + (t.transform.matrix3D == null));
        var free:Matrix3D = new Matrix3D();
        free.appendRotation(90, Vector3D.Z_AXIS);
        free.appendTranslation(1, 2, 3);
        t.transform.matrix3D = free;
        trace("assigned " + t.x + " " + t.y + " " + t.z + " " + t.rotationZ.toFixed(4));
        t.transform.matrix3D = null;
        trace("back to 2d " + (t.transform.matrix != null) + " " + t.z + " " + free.position);
        s.transform.matrix = new Matrix(1, 0, 0, 1, 3, 4);
        trace("2d again " + (s.transform.matrix3D == null) + " " + s.x + " " + s.y + " " + s.z + " " + m.position);
        m.appendTranslation(100, 0, 0);
        trace("detached " + s.x);
        var u:Shape = new Shape();
        u.transform.matrix = null;
        trace("null matrix " + (u.transform.matrix == null) + " " + (u.transform.matrix3D != null));

        // Relative matrices and conversions.
        var parent:Sprite = new Sprite();
        var child:Sprite = new Sprite();
        parent.addChild(child);
        parent.x = 50;
        trace("relative2d " + child.transform.getRelativeMatrix3D(parent));
        child.z = 20;
        child.x = 5;
        trace("relative " + fixed(child.transform.getRelativeMatrix3D(parent).rawData));
        attempt("relativeNull", function():void { child.transform.getRelativeMatrix3D(null); });
        attempt("globalToLocal3D2d", function():void { parent.globalToLocal3D(new Point(1, 1)); });
        attempt("local3DNull", function():void { child.local3DToGlobal(null); });
        trace("projection " + child.transform.perspectiveProjection);
        var pp:PerspectiveProjection = new PerspectiveProjection();
        pp.fieldOfView = 90;
        pp.projectionCenter = new Point(0, 0);
        parent.transform.perspectiveProjection = pp;
        var own:PerspectiveProjection = parent.transform.perspectiveProjection;
        trace("own " + own.fieldOfView + " " + own.projectionCenter);
        own.fieldOfView = 60;
        trace("bound " + parent.transform.perspectiveProjection.fieldOfView.toFixed(4));
        var g:Point = child.local3DToGlobal(new Vector3D(0, 0, 0));
        trace("local3DToGlobal " + g.x.toFixed(4) + " " + g.y.toFixed(4));
        var back:Vector3D = child.globalToLocal3D(g);
        trace("roundTrip " + back.x.toFixed(4) + " " + back.y.toFixed(4) + " " + back.z + " " + back.w);
        var far:Point = child.localToGlobal(new Point(10, 0));
        trace("localToGlobal " + far.x.toFixed(4) + " " + child.globalToLocal(far).x.toFixed(4));
        child.z = -1e6;
        trace("behind " + child.local3DToGlobal(new Vector3D(0, 0, 0)) + " " + child.globalToLocal3D(new Point(1, 1)));
        child.z = 1e300;
        trace("huge " + child.z + " " + child.local3DToGlobal(new Vector3D(0, 0, 0)));
        parent.transform.perspectiveProjection = null;
        trace("removed " + parent.transform.perspectiveProjection);
    }
}
}
