// movie: built
// swf-version: 7
// with: EmbeddedArithmeticRows.as
package {
import tevix.display.Sprite;
public class EmbeddedArithmetic7 extends Sprite {
  public function EmbeddedArithmetic7() { EmbeddedArithmeticRows.report(this, false); }
}
}
