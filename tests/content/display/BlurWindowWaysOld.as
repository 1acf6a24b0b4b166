// swf-version: 9
// with: BlurWindowCases.as
package {
import tevix.display.*;
// The blur's two ways for content before version 10, which blurs in place
// wherever the result covers the destination (see BlurWindowCases).
public class BlurWindowWaysOld extends Sprite {
  public function BlurWindowWaysOld() { BlurWindowCases.run(); }
}
}
