// window: <visible>true</visible>
// with: DisplayResolution.as
// A bundle of standard resolution (the default) sees the tablet in points: 1024 x 768 at 132 dpi.
package {
import tevix.display.Sprite;

public class DisplayResolutionStandard extends Sprite {
  public function DisplayResolutionStandard() { DisplayResolution.report(stage); }
}
}
