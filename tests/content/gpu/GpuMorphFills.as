// movie: built
// qel: --frames 6
package {
import tevix.display.MorphShape;
import tevix.display.MovieClip;
import tevix.events.Event;

// Morph shapes of each fill kind the GPU frame tests draw in cpu and gpu
// mode: a reflected radial gradient in linear RGB, a repeated focal one
// whose focal point moves to the edge, a padded linear one from a sheared
// square to a huge one, a repeated smoothed bitmap and a clipped nearest
// one with turning matrices, and a colour from translucent to opaque; each
// at ratios 0, 9000/65536, 1/2, 50001/65536 and 1, a different one a frame.
// Each frame traces how many morphs the stage shows.
public class GpuMorphFills extends MovieClip {
    private var frame:int = 0;

    public function GpuMorphFills() {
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
