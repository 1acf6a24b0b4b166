// qel: --frames 40 --input @DIR@/release-outside.txt
// swf-version: 9
// with: ReleaseOutside.as
package {
import tevix.display.Sprite;
public class ReleaseOutsideSwf9 extends Sprite {
  public function ReleaseOutsideSwf9() { ReleaseOutside.run(this); }
}
}
