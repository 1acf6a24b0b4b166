// swf-version: 10
// with: BitmapSizes.as
package {
import tevix.display.Sprite;

public class BitmapSizes10 extends Sprite {
  public function BitmapSizes10() { BitmapSizes.report(); }
}
}
