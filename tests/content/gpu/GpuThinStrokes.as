// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
import tevix.events.Event;

// Strokes the stroker draws as thin lines (a band of whole device units
// across their minor axis), which the GPU frame tests draw in cpu and gpu
// mode: at stage quality low (one sample a pixel) strokes of one to three
// pixels, at medium of one and one and a half; lines at many angles,
// curves, a translucent star crossing itself, a gradient line and a
// hinted one. Each frame traces the quality and the strokes' rounded
// bounds.
public class GpuThinStrokes extends MovieClip {
    private var frame:int = 0;

    public function GpuThinStrokes() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        if (frame == 1)
            stage.quality = "low";
        else if (frame == 3)
            stage.quality = "medium";
        var line:Array = [];
        for (var i:int = 0; i < numChildren; i++) {
            var c:Object = getChildAt(i);
            line.push(Math.round(c.width) + "x" + Math.round(c.height));
        }
        trace(frame + " " + stage.quality + ": " + line.join(", "));
    }
}
}
