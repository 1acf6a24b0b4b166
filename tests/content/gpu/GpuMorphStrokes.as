// movie: built
// qel: --frames 6
package {
import tevix.display.MorphShape;
import tevix.display.MovieClip;
import tevix.events.Event;

// Morph shapes with strokes the GPU frame tests draw in cpu and gpu mode:
// plain strokes thickening and thinning to a hairline, extended ones with
// square and no caps and a miter join, one stroke filled with a gradient;
// straight start edges paired with curved end edges and the other way
// round, and a second subpath both outlines open at different places; at
// ratios 0, 12345/65536, 30000/65536, 40000/65536 and 1, a different one a
// frame. Each frame traces how many morphs the stage shows.
public class GpuMorphStrokes extends MovieClip {
    private var frame:int = 0;

    public function GpuMorphStrokes() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var morphs:int = 0;
        for (var i:int = 0; i < numChildren; i++)
            if (getChildAt(i) is MorphShape)
                morphs++;
        trace(frame + ": " + morphs + " morphs");
    }
}
}
