// swf-version: 9
package {
import tevix.display.Sprite;
import tevix.geom.Matrix;

// Content of SWF 9 has no 3D objects: a null matrix is refused (2007);
// SWF 10 content turns the object 3D instead (NewMatrixNull).
public class OldMatrixNull extends Sprite {
  public function OldMatrixNull() {
    var s:Sprite = new Sprite();
    try {
      s.transform.matrix = null;
      trace("null matrix: " + s.transform.matrix + ", 3D " + (s.transform.matrix3D != null));
    } catch (e:Error) {
      trace("null matrix: " + e.name + " " + e.errorID);
    }
    s.transform.matrix = new Matrix(2, 0, 0, 2, 5, 5);
    trace("matrix: " + s.transform.matrix);
  }
}
}
