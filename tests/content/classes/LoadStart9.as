// swf-version: 9
// with: LoadStart.as
// qel: --frames 4
package {
import tevix.display.Sprite;

public class LoadStart9 extends Sprite {
  public function LoadStart9() { LoadStart.report(this); }
}
}
