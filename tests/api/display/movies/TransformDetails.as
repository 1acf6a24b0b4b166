// Transform details: assigning a transform copies its own perspective
// projection, the concatenated matrix is null only for a 3D object itself,
// and a null matrix turns an object 3D from version 10 on (the test runs
// the movie as version 9 and as 13).
package {
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.PerspectiveProjection;
import tevix.geom.Point;
import tevix.geom.Transform;

public class TransformDetails extends Sprite {
    public function TransformDetails() {
        var a:Sprite = new Sprite();
        var p:PerspectiveProjection = new PerspectiveProjection();
        p.fieldOfView = 90;
        p.projectionCenter = new Point(10, 20);
        a.transform.perspectiveProjection = p;
        a.x = 7;
        var b:Sprite = new Sprite();
        b.transform = a.transform;
        var q:PerspectiveProjection = b.transform.perspectiveProjection;
        trace("copied " + (q == null ? "null" : Math.round(q.fieldOfView) + " " + q.projectionCenter) + " x " + b.x);
        // The copy is b's own: changing a's leaves it alone.
        p.fieldOfView = 30;
        a.transform.perspectiveProjection = p;
        trace("own " + Math.round(b.transform.perspectiveProjection.fieldOfView));
        var plain:Sprite = new Sprite();
        var c:Sprite = new Sprite();
        c.transform = plain.transform;
        trace("none " + (c.transform.perspectiveProjection == null));

        var parent3D:Sprite = new Sprite();
        var child:Sprite = new Sprite();
        parent3D.addChild(child);
        parent3D.x = 5;
        parent3D.z = 10;
        child.x = 3;
        var cm:Matrix = child.transform.concatenatedMatrix;
        trace("under 3D " + (cm == null ? "null" : cm.tx) + ", itself " + (parent3D.transform.concatenatedMatrix == null));

        var t:Sprite = new Sprite();
        t.x = 4;
        try {
            t.transform.matrix = null;
            trace("null matrix: matrix " + t.transform.matrix + " matrix3D " + (t.transform.matrix3D != null));
        } catch (e:Error) {
            trace("null matrix: " + e.errorID + " " + (e is TypeError) + " matrix " + (t.transform.matrix != null));
        }
    }
}
}
