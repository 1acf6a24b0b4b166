package {
import tevix.display.Sprite;
import tevix.events.Event;

// Traces a line, then throws an error that nothing catches, on its first
// frame.
public class HostUncaught extends Sprite {
    public function HostUncaught() {
        trace("before the error");
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        removeEventListener(Event.ENTER_FRAME, onFrame);
        throw new Error("nobody catches this");
    }
}
}
