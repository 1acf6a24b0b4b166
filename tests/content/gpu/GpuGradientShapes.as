// movie: built
// qel: --frames 6
package {
import tevix.display.MovieClip;
import tevix.events.Event;

// Gradient shape characters (a repeating and a reflected radial, a turned
// repeating linear and a focal one) the timeline moves by whole pixels every
// frame: the GPU frame tests compare each frame with the software's, the
// shapes drawn from what the GPU kept of the first. Each frame after the
// first traces where the timeline put the shapes (whole pixels of 20 twips).
public class GpuGradientShapes extends MovieClip {
    private var frame:int = 0;

    public function GpuGradientShapes() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var line:Array = [];
        for (var i:int = 0; i < numChildren; i++)
            line.push(getChildAt(i).x + "," + getChildAt(i).y);
        trace(frame + ": " + line.join(" "));
    }
}
}
