// movie: built
// swf-version: 11
// qel: --frames 4
// with: KindProbe.as
package {
import tevix.display.MovieClip;
// KindChecks' movie at SWF 11: a root of that version runs at its
// version's level, where a timeline shape whose class is a Sprite is
// accepted (it is refused from SWF 12 on); the other refusals stay.
public class KindChecksSwf11 extends MovieClip {
  public function KindChecksSwf11() { KindProbe.run(this); }
}
}
