package {
import tevix.display.FrameLabel;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;

// The labels of the document clip's scene hear "frameLabel" when the clip is
// on their frame: in the frame broadcast, and at once when script moves the
// clip there. Only a FrameLabel may listen for it.
public class FrameLabels extends MovieClip {
    // The player holds listening labels weakly: the clip keeps its own.
    private var labels:Array;

    public function FrameLabels() {
        stop();
        labels = currentScene.labels;
        for each (var l:FrameLabel in labels) {
            trace("label " + l.name + " frame " + l.frame);
            l.addEventListener(Event.FRAME_LABEL, heard);
        }
        // A label made by script belongs to no clip and hears nothing.
        var loose:FrameLabel = new FrameLabel("loose", 2);
        loose.addEventListener(Event.FRAME_LABEL, heard);
        labels.push(loose);
        var s:Sprite = new Sprite();
        try {
            s.addEventListener(Event.FRAME_LABEL, heard);
        } catch (e:TypeError) {
            trace("on a Sprite " + e.errorID + " " + e.message + " registered " + s.hasEventListener(Event.FRAME_LABEL));
        }
        addFrameScript(3, fourth);
    }

    private function heard(e:Event):void {
        var l:FrameLabel = FrameLabel(e.target);
        trace("frameLabel " + l.name + " at " + currentFrame + " target is label " + (e.currentTarget == l));
    }

    private var moved:Boolean = false;

    private function fourth():void {
        trace("frame 4 script");
        if (moved) return;
        moved = true;
        addEventListener(Event.EXIT_FRAME, exited);
    }

    private function exited(e:Event):void {
        removeEventListener(Event.EXIT_FRAME, exited);
        gotoAndStop("a");
        trace("moved to " + currentFrame);
    }
}
}
