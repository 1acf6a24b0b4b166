// qel: --frames 60 --input @DIR@/touch-near.txt
// swf-version: 13
// with: TouchNearTarget.as
package {
import tevix.display.Sprite;
// Before SWF 17 a small object beside the finger wins over a larger one under
// it whichever is drawn in front.
public class TouchNearTargetOld extends Sprite {
  public function TouchNearTargetOld() {
    TouchNearTarget.setUp(this);
  }
}
}
