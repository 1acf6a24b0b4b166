package {
import tevix.display.FrameLabel;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;

// The labels of the document clip's scene hear "frameLabel" when the clip is
// on their frame: in the frame broadcast, and at once when script moves the
// clip there. Only a FrameLabel may listen for it.
public class FrameLabels extends MovieClip {
    public function FrameLabels() {
        stop();
        var labels:Array = currentScene.labels;
        for each (var l:FrameLabel in labels) {
            trace("label " + l.name + " frame " + l.frame);
            l.addEventListener(Event.FRAME_LABEL, heard);
        }
        // A label made by script belongs to no clip and hears nothing.
        new FrameLabel("loose", 2).addEventListener(Event.FRAME_LABEL, heard);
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
