// movie: built
// swf-version: 8
// with: EmbeddedArithmeticRows.as
package {
import tevix.display.Sprite;
public class EmbeddedArithmetic8 extends Sprite {
  public function EmbeddedArithmetic8() { EmbeddedArithmeticRows.report(this, true); }
}
}
