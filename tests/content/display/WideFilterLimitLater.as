// swf-version: 10
// with: WideFilterProbe.as
package {
import tevix.display.Sprite;
// Version 10 content keeps the filter of a 3000-pixel-wide object.
public class WideFilterLimitLater extends Sprite {
  public function WideFilterLimitLater() { WideFilterProbe.run(this); }
}
}
