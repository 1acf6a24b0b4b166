// swf-version: 13
// with: LoadStart.as
// qel: --frames 4
package {
import tevix.display.Sprite;

public class LoadStart13 extends Sprite {
  public function LoadStart13() { LoadStart.report(this); }
}
}
