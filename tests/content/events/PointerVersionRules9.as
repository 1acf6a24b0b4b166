// qel: --frames 60 --input @DIR@/pointer-versions.txt
// swf-version: 9
// with: PointerVersionRules.as
// The pointer rules of PointerVersionRules in a SWF 9 movie.
package {
import tevix.display.Sprite;

public class PointerVersionRules9 extends Sprite {
  public function PointerVersionRules9() { PointerVersionRules.build(this); }
}
}
