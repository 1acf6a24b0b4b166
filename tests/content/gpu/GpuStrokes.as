// movie: built
// qel: --frames 6
package {
import tevix.display.MovieClip;
import tevix.events.Event;

// Shape strokes the GPU frame tests draw in cpu and gpu mode: open paths
// with round, square and no caps and round, miter and bevel joins, miter
// limits that cut and that do not, a closed star and a closed ring of
// curves around fills, a wave of curves, a hairpin curve, a path that turns
// back on itself, a hairline, a stroke that does not scale, strokes under
// turned and stretched matrices and at half scale, moving by parts of a
// pixel. Each frame traces the strokes' rounded bounds.
public class GpuStrokes extends MovieClip {
    private var frame:int = 0;

    public function GpuStrokes() {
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
