package {
import tevix.display.FrameLabel;
import tevix.display.MovieClip;
import tevix.display.Scene;
import tevix.events.Event;

// The labels of every scene listen: a label's frame counts from its scene's
// first frame, and it hears "frameLabel" on its own frame only.
public class SceneLabels extends MovieClip {
    private var labels:Array = [];

    public function SceneLabels() {
        stop();
        for each (var s:Scene in scenes)
            for each (var l:FrameLabel in s.labels) {
                labels.push(l);
                l.addEventListener(Event.FRAME_LABEL, heard);
            }
    }

    private function heard(e:Event):void {
        var l:FrameLabel = FrameLabel(e.target);
        trace("frameLabel " + l.name + "@" + l.frame + " in " + currentScene.name + " at " + currentFrame);
    }
}
}
