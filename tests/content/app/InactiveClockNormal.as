// qel: --seconds 3 --input @DIR@/inactive.txt
// swf-version: 13
// with: InactiveClockCount.as
package {
// Content before SWF 14 keeps its frame rate while the application is
// inactive (the host's frame clock does not slow).
import tevix.display.Sprite;
public class InactiveClockNormal extends Sprite {
  public function InactiveClockNormal() { InactiveClockCount.start(this); }
}
}
