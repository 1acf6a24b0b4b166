// qel: --frames 5 --input @DIR@/sensors-bad-input.txt
// exit: 1
// A malformed sensor line stops the run before the content starts.
package {
import tevix.display.Sprite;

public class SensorsBadLine extends Sprite {
    public function SensorsBadLine() { trace("started"); }
}
}
