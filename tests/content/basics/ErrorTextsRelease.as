// with: ErrorTexts.as
// The texts of ErrorTexts in a release player.
package {
import tevix.display.Sprite;

public class ErrorTextsRelease extends Sprite {
  public function ErrorTextsRelease() { ErrorTexts.report(this); }
}
}
