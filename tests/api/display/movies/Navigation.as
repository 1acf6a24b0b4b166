package {
import tevix.display.MovieClip;
import tevix.events.Event;

// The document clip over a five-frame timeline labelled "start" (frame 1)
// and "three" (frame 3): the frame count, labels and each way of moving,
// from an exitFrame listener (a frame script's own gotos wait for it to
// return, see ClipGotos).
public class Navigation extends MovieClip {
    public function Navigation() {
        trace("constructed at " + currentFrame + " of " + totalFrames + " label " + currentLabel);
        addFrameScript(0, first, 2, third);
    }

    private function third():void {
        trace("frame 3 script at " + currentFrame + " label " + currentLabel);
    }

    private function at(what:String):void {
        trace(what + " -> " + currentFrame + " " + currentLabel);
    }

    private var visits:int = 0;

    private function first():void {
        // Going back to frame 1 runs this again.
        if (visits++ > 0) {
            trace("frame 1 script again at " + currentFrame);
            return;
        }
        trace("frame 1 script at " + currentFrame + " of " + totalFrames + " label " + currentLabel);
        addEventListener(Event.EXIT_FRAME, navigate);
    }

    private function navigate(event:Event):void {
        removeEventListener(Event.EXIT_FRAME, navigate);
        gotoAndStop("three");
        at("gotoAndStop three");
        gotoAndStop(2);
        at("gotoAndStop 2");
        try {
            gotoAndStop("nowhere");
        } catch (e:ArgumentError) {
            trace("missing label " + e.errorID + " still at " + currentFrame);
        }
        gotoAndStop(99);
        at("gotoAndStop 99");
        nextFrame();
        at("nextFrame at the end");
        prevFrame();
        at("prevFrame");
        gotoAndStop(-4);
        at("gotoAndStop -4");
        prevFrame();
        at("prevFrame at the start");
        nextFrame();
        nextFrame();
        at("nextFrame twice");
        gotoAndStop(5);
        gotoAndPlay("three");
        at("gotoAndPlay three from 5");
    }
}
}
