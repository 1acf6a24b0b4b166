// debug-mode
// with: ErrorTexts.as
// The texts of ErrorTexts in a debugging player.
package {
import tevix.display.Sprite;

public class ErrorTextsDebugger extends Sprite {
  public function ErrorTextsDebugger() { ErrorTexts.report(this); }
}
}
