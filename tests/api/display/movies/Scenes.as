package {
import tevix.display.FrameLabel;
import tevix.display.MovieClip;
import tevix.display.Scene;

// The document clip over a six-frame timeline with scene data: scenes "one"
// (frames 1-3, label "a" on its second) and "two" (frames 4-6, labels "b"
// and "c" on its second and third). Frames count from each scene's start;
// labels and numbers are looked up in the scene given or the current one.
public class Scenes extends MovieClip {
    public function Scenes() {
        for each (var s:Scene in scenes) {
            var labels:Array = [];
            for each (var l:FrameLabel in s.labels) labels.push(l.name + "@" + l.frame);
            trace("scene " + s.name + " " + s.numFrames + " [" + labels.join(",") + "]");
        }
        at("start");
        gotoAndStop(2, "two");
        at("2 in two");
        gotoAndStop("c");
        at("c");
        tryIt("a in two", function():void { gotoAndStop("a"); });
        gotoAndStop("a", "one");
        at("a in one");
        gotoAndStop("3");
        at("string 3");
        gotoAndStop(" +2 ");
        at("string +2");
        tryIt("2x", function():void { gotoAndStop("2x"); });
        tryIt("2.5", function():void { gotoAndStop(2.5); });
        nextScene();
        at("nextScene");
        trace("playing " + isPlaying);
        stop();
        trace("stopped " + isPlaying);
        nextScene();
        at("nextScene in the last");
        prevScene();
        at("prevScene");
        prevScene();
        at("prevScene in the first");
        tryIt("nowhere", function():void { gotoAndPlay(1, "nowhere"); });
        stop();
    }

    private function at(what:String):void {
        trace(what + ": " + currentScene.name + " " + currentFrame + " label " + currentLabel + " on frame " +
              currentFrameLabel);
    }

    private function tryIt(what:String, f:Function):void {
        try {
            f();
            trace(what + " ok");
        } catch (e:Error) {
            trace(what + " " + e.errorID);
        }
    }
}
}
