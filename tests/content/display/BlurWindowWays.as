// with: BlurWindowCases.as
package {
import tevix.display.*;
// The blur's two ways for current content (see BlurWindowCases).
public class BlurWindowWays extends Sprite {
  public function BlurWindowWays() { BlurWindowCases.run(); }
}
}
