// qel: --frames 5 --input @DIR@/push-bad-input.txt
// exit: 1
// A push notification field without a key stops the run before the content starts.
package {
import tevix.display.Sprite;

public class PushBadLine extends Sprite {
    public function PushBadLine() { trace("started"); }
}
}
