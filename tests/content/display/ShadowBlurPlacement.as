// with: ShadowBlurCases.as
package {
import tevix.display.*;
// The shadow family's arithmetic for current content (see ShadowBlurCases).
public class ShadowBlurPlacement extends Sprite {
  public function ShadowBlurPlacement() { ShadowBlurCases.run(); }
}
}
