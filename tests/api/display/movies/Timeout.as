package {
import tevix.display.MovieClip;
import tevix.errors.ScriptTimeoutError;

// A frame script that never ends: the first time-out is an error it can
// catch, the second ends it. The next frame's script runs.
public class Timeout extends MovieClip {
    public function Timeout() {
        addFrameScript(0, spin, 1, after);
    }

    private function spin():void {
        try {
            while (true) {}
        } catch (e:ScriptTimeoutError) {
            trace("caught " + e.errorID + " " + (e is Error));
        }
        try {
            while (true) {}
        } catch (e2:*) {
            trace("the second must not be caught");
        }
        trace("must not get here");
    }

    private function after():void { trace("next frame runs"); }
}
}
