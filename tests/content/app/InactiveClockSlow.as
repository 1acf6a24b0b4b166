// qel: --seconds 3 --input @DIR@/inactive.txt
// swf-version: 14
// with: InactiveClockCount.as
package {
// Content of SWF 14 and later asks for the slow frame clock while the
// application is inactive: four ticks a second, so a 30 frames a second
// movie plays about four frames in its inactive second, then its own rate
// again (InactiveClockSlow.hostevents: the clock's two switches).
import tevix.display.Sprite;
public class InactiveClockSlow extends Sprite {
  public function InactiveClockSlow() { InactiveClockCount.start(this); }
}
}
