// swf-version: 9
// with: SwfHeaders.as
// qel: --frames 4
package {
import tevix.display.Sprite;

public class SwfHeaders9 extends Sprite {
  public function SwfHeaders9() { SwfHeaders.report(); }
}
}
