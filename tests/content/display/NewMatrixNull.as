// swf-version: 10
package {
import tevix.display.Sprite;
import tevix.geom.Matrix;

// SWF 10 content: a null matrix turns the object 3D (OldMatrixNull shows
// the refusal of SWF 9 content).
public class NewMatrixNull extends Sprite {
  public function NewMatrixNull() {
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
