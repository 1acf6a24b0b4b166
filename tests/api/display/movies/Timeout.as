package {
import tevix.display.MovieClip;
import tevix.errors.ScriptTimeoutError;

// A frame script that never ends: the first time-out is an error it can
// catch, the second ends it. The next frame's script runs; a later time-out
// ends its script at once, uncaught, since the second chance is spent.
public class Timeout extends MovieClip {
    public function Timeout() {
        addFrameScript(0, spin, 1, after, 2, third);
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

    private function after():void {
        trace("next frame runs");
        try {
            while (true) {}
        } catch (e:*) {
            trace("a later time-out must not be caught");
        }
        trace("must not get here either");
    }

    private function third():void { trace("third frame runs"); }
}
}
