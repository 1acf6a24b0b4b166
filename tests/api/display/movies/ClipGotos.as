package {
import tevix.display.MovieClip;
import tevix.events.Event;

// The document clip over a five-frame timeline labelled "three" on frame 3.
// Gotos made inside a frame script wait until it returns and only the last
// one counts; elsewhere (the constructor, an exitFrame listener) they are
// done at once. A frame script that throws stops the clip; the goto it
// made is still done once the error is reported.
public class ClipGotos extends MovieClip {
    private var visits:Array = [0, 0, 0, 0, 0, 0];

    public function ClipGotos() {
        addFrameScript(0, first, 1, second, 2, third, 3, fourth, 4, fifth);
    }

    private function at(what:String):void {
        trace(what + " at " + currentFrame + " playing " + isPlaying);
    }

    private function first():void {
        if (visits[1]++ > 0) {
            at("frame 1 again");
            return;
        }
        at("frame 1");
        gotoAndStop(5);
        at("after gotoAndStop 5");
        gotoAndPlay(2);
        at("after gotoAndPlay 2");
    }

    private function second():void {
        at("frame 2");
        if (visits[2]++ > 0) return;
        nextFrame();
        nextFrame();
        at("after nextFrame twice");
    }

    private function third():void {
        at("frame 3");
        if (visits[3]++ > 0) return;
        play();
        gotoAndStop(1);
        throw new Error("thrown");
    }

    private function fourth():void {
        at("frame 4");
        addEventListener(Event.EXIT_FRAME, exited);
    }

    private function exited(e:Event):void {
        removeEventListener(Event.EXIT_FRAME, exited);
        gotoAndStop("three");
        at("exitFrame gotoAndStop three");
        prevFrame();
        at("exitFrame prevFrame");
    }

    private function fifth():void {
        at("frame 5");
    }
}
}
