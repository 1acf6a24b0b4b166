// qel: --frames 2
package {
import tevix.display.Sprite;
public class FirstFrame extends Sprite {
  public function FirstFrame() {
    trace("constructed");
    trace("on stage: " + (stage != null));
  }
}
}
