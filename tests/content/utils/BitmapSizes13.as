// swf-version: 13
// with: BitmapSizes.as
package {
import tevix.display.Sprite;

public class BitmapSizes13 extends Sprite {
  public function BitmapSizes13() { BitmapSizes.report(); }
}
}
