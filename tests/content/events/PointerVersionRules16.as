// qel: --frames 60 --input @DIR@/pointer-versions.txt
// swf-version: 16
// with: PointerVersionRules.as
// The pointer rules of PointerVersionRules in a SWF 16 movie.
package {
import tevix.display.Sprite;

public class PointerVersionRules16 extends Sprite {
  public function PointerVersionRules16() { PointerVersionRules.build(this); }
}
}
