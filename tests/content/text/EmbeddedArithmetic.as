// movie: built
// with: EmbeddedArithmeticRows.as
package {
import tevix.display.Sprite;
public class EmbeddedArithmetic extends Sprite {
  public function EmbeddedArithmetic() { EmbeddedArithmeticRows.report(this, true); }
}
}
