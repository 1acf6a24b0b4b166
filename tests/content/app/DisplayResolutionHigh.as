// window: <visible>true</visible><requestedDisplayResolution>high</requestedDisplayResolution>
// with: DisplayResolution.as
// A bundle that asks for high resolution sees the tablet's own pixels: 2048 x 1536 at 264 dpi.
package {
import tevix.display.Sprite;

public class DisplayResolutionHigh extends Sprite {
  public function DisplayResolutionHigh() { DisplayResolution.report(stage); }
}
}
