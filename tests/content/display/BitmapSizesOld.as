// swf-version: 10
// with: BitmapSizes.as
package {
import tevix.display.Sprite;

// SWF 10 to 12: below 8192 a side and below 16777216 pixels.
public class BitmapSizesOld extends Sprite {
  public function BitmapSizesOld() {
    BitmapSizes.sizes([[8191, 1], [8192, 1], [1, 8192], [4095, 4096], [2881, 1]]);
  }
}
}
