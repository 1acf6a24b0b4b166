// swf-version: 9
// with: BitmapSizes.as
package {
import tevix.display.Sprite;

public class BitmapSizes9 extends Sprite {
  public function BitmapSizes9() { BitmapSizes.report(); }
}
}
