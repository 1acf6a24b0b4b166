// qel: --frames 40 --input @DIR@/release-outside.txt
// swf-version: 16
// with: ReleaseOutside.as
package {
import tevix.display.Sprite;
public class ReleaseOutsideSwf16 extends Sprite {
  public function ReleaseOutsideSwf16() { ReleaseOutside.run(this); }
}
}
