// swf-version: 9
// with: ShadowBlurCases.as
package {
import tevix.display.*;
// The shadow family's arithmetic for content before version 10 (see
// ShadowBlurCases).
public class ShadowBlurPlacementOld extends Sprite {
  public function ShadowBlurPlacementOld() { ShadowBlurCases.run(); }
}
}
