// qel: --frames 40 --input @DIR@/release-outside.txt
// swf-version: 15
// with: ReleaseOutside.as
package {
import tevix.display.Sprite;
public class ReleaseOutsideSwf15 extends Sprite {
  public function ReleaseOutsideSwf15() { ReleaseOutside.run(this); }
}
}
