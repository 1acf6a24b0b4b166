// qel: --frames 3 --device phone
// window: <visible>true</visible><requestedDisplayResolution>high</requestedDisplayResolution>
// with: DisplayResolution.as
// A bundle that asks for high resolution on a phone: 750 x 1334 pixels at 326 dpi.
package {
import tevix.display.Sprite;

public class DisplayResolutionPhoneHigh extends Sprite {
  public function DisplayResolutionPhoneHigh() { DisplayResolution.report(stage); }
}
}
