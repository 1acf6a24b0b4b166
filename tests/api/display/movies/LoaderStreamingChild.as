// The document of a three-frame movie that LoaderStreaming loads while
// its bytes still arrive: it tells how many of its frames were in when it
// was made and when its first frame played, and stops on the last.
package {
import tevix.display.MovieClip;

public class LoaderStreamingChild extends MovieClip {
    public function LoaderStreamingChild() {
        trace("child: constructed at frame " + currentFrame + ", frames loaded " + framesLoaded + " of " + totalFrames);
        addFrameScript(0, first, 2, last);
    }

    private function first():void {
        trace("child: frame 1 plays, frames loaded " + framesLoaded);
    }

    private function last():void {
        stop();
    }
}
}
