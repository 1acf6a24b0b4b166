// Matrix and ColorTransform: the gradient box, inversion with and without
// skew (a singular skewed matrix becomes the identity), rows and columns
// through a Vector3D, and the colour offsets.
package {
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Vector3D;

public class MatrixMembers extends Sprite {
    public function MatrixMembers() {
        var g:Matrix = new Matrix();
        g.createGradientBox(100, 50);
        trace("gradient " + (g.a == 100 / 1638.4) + " " + (g.d == 50 / 1638.4) + " " + g.b + " " + g.c + " " + g.tx + " " + g.ty);
        g.createGradientBox(100, 50, Math.PI / 2, 10, 20);
        trace("gradient turned " + Math.round(g.b * 1638.4) + " " + Math.round(-g.c * 1638.4) + " " + g.tx + " " + g.ty);
        var m:Matrix = new Matrix(2, 0, 0, 4, 2, 4);
        m.invert();
        trace("invert scale " + m);
        var flat:Matrix = new Matrix(0, 0, 0, 2, 3, 4);
        flat.invert();
        trace("invert flat " + flat);
        var skew:Matrix = new Matrix(1, 2, 2, 4, 5, 6);
        skew.invert();
        trace("invert singular skew " + skew);
        var k:Matrix = new Matrix(0, 1, -1, 0, 10, 0);
        k.invert();
        trace("invert turn " + k);
        var v:Vector3D = new Vector3D(7, 8, 9);
        var r:Matrix = new Matrix(1, 2, 3, 4, 5, 6);
        for (var i:int = 0; i < 4; i++) {
            r.copyRowTo(i, v);
            trace("row " + i + " " + v.x + "," + v.y + "," + v.z);
        }
        for (i = 0; i < 4; i++) {
            r.copyColumnTo(i, v);
            trace("column " + i + " " + v.x + "," + v.y + "," + v.z);
        }
        r.copyRowFrom(0, new Vector3D(10, 11, 12));
        r.copyRowFrom(2, new Vector3D(99, 99, 99));
        trace("row from " + r);
        r.copyColumnFrom(1, new Vector3D(20, 21, 22));
        r.copyColumnFrom(2, new Vector3D(99, 99, 99));
        r.copyColumnTo(1, v);
        trace("column from " + r + " back " + v.x + "," + v.y + "," + v.z);
        var ct:ColorTransform = new ColorTransform();
        ct.color = 0x336699;
        trace("color " + ct + " reads " + ct.color.toString(16));
    }
}
}
