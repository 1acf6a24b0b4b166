// The frame broadcast lists hold their objects weakly: an object off the
// stage that only its listener reaches is collected and falls silent,
// while one the document keeps goes on hearing enterFrame. A removed
// listener leaves the list and may join it again.
package {
import tevix.display.Sprite;
import tevix.events.Event;

public class WeakFrameListeners extends Sprite {
    private var kept:Sprite = new Sprite();
    private var heard:int = 0;

    public function WeakFrameListeners() {
        var orphan:Sprite = new Sprite();
        orphan.addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("orphan"); });
        orphan = null;
        kept.addEventListener(Event.ENTER_FRAME, onKept);
        addEventListener(Event.EXIT_FRAME, onExit);
    }

    private function onKept(e:Event):void { trace("kept"); }

    private function onExit(e:Event):void {
        heard++;
        if (heard == 3) {
            kept.removeEventListener(Event.ENTER_FRAME, onKept);
            trace("removed");
        } else if (heard == 4) {
            kept.addEventListener(Event.ENTER_FRAME, onKept);
            trace("added again");
        }
    }
}
}
