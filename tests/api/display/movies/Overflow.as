package {
import tevix.display.MovieClip;
import tevix.errors.StackOverflowError;

// Recursion without end: the overflow is an error script can catch, and
// the movie goes on.
public class Overflow extends MovieClip {
    public function Overflow() {
        try {
            down(0);
        } catch (e:StackOverflowError) {
            trace("overflow " + e.errorID + " " + (e is Error));
        }
        trace("after " + down2(10));
    }
    private function down(n:int):int { return down(n + 1) + 1; }
    private function down2(n:int):int { return n == 0 ? 0 : down2(n - 1) + 1; }
}
}
