package {
import tevix.display.Sprite;
import tevix.events.Event;

// Five levels with ten listeners along the path of one bubbling event: a
// capture and a bubbling listener on each level above the leaf, two at the
// leaf (capture listeners do not hear an event at its target).
public class DispatchTree extends Sprite {
    private var leaf:Sprite;
    private var heard:int = 0;
    private var event:Event = new Event("ping", true);

    public function DispatchTree() {
        var parent:Sprite = this;
        for (var i:int = 0; i < 5; i++) {
            var s:Sprite = i == 0 ? this : new Sprite();
            if (i > 0) parent.addChild(s);
            s.addEventListener("ping", count, i < 4);
            s.addEventListener("ping", i < 4 ? count : countAgain, false);
            parent = s;
        }
        leaf = parent;
    }

    private function count(e:Event):void { heard++; }
    private function countAgain(e:Event):void { heard++; }

    // One dispatch from the leaf; answers how many listeners heard it.
    public function dispatchOnce():int {
        heard = 0;
        leaf.dispatchEvent(event);
        return heard;
    }
}
}
