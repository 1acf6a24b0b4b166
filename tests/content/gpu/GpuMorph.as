// movie: built
// qel: --frames 8
package {
import tevix.display.MorphShape;
import tevix.display.MovieClip;
import tevix.events.Event;

// A morph shape the GPU frame tests draw in cpu and gpu mode: a gradient
// square with a curved side and a stroke becoming a turned rhombus, at
// ratios 0, 1/4, 1/2, 3/4 and 1 and then again, twice at the same ratio
// (one turned and scaled), once moving. Each frame traces the morphs' bounds.
public class GpuMorph extends MovieClip {
    private var frame:int = 0;

    public function GpuMorph() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var line:Array = [];
        for (var i:int = 0; i < numChildren; i++) {
            var c:Object = getChildAt(i);
            line.push((c is MorphShape ? "morph " : "other ") + Math.round(c.width) + "x" + Math.round(c.height));
        }
        trace(frame + ": " + line.join(", "));
    }
}
}
