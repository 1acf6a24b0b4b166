// qel: --frames 5 --input @DIR@/stagetext-bad-input.txt
// exit: 1
// A malformed stagetext line stops the run before the content starts.
package {
import tevix.display.Sprite;

public class StageTextBadLine extends Sprite {
    public function StageTextBadLine() { trace("started"); }
}
}
