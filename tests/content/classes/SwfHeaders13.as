// swf-version: 13
// with: SwfHeaders.as
// qel: --frames 4
package {
import tevix.display.Sprite;

public class SwfHeaders13 extends Sprite {
  public function SwfHeaders13() { SwfHeaders.report(); }
}
}
