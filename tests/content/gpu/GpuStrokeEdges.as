// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
import tevix.events.Event;

// The stroke cases the GPU frame tests draw in cpu and gpu mode beside
// GpuStrokes: curves sharp enough that the stroker halves them (opaque and
// translucent, round, miter and bevel joins, a closed drop of two sharp
// curves), and line styles with join code 3 (corners left unjoined) and
// cap code 3 (ends left open). Each frame traces the strokes' rounded
// bounds.
public class GpuStrokeEdges extends MovieClip {
    private var frame:int = 0;

    public function GpuStrokeEdges() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var line:Array = [];
        for (var i:int = 0; i < numChildren; i++) {
            var c:Object = getChildAt(i);
            line.push(Math.round(c.width) + "x" + Math.round(c.height));
        }
        trace(frame + ": " + line.join(", "));
    }
}
}
