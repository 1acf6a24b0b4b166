// qel: --frames 3 --device phone
// window: <visible>true</visible>
// with: DisplayResolution.as
// A bundle of standard resolution on a phone: 375 x 667 points at 163 dpi.
package {
import tevix.display.Sprite;

public class DisplayResolutionPhone extends Sprite {
  public function DisplayResolutionPhone() { DisplayResolution.report(stage); }
}
}
