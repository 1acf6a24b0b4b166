// movie: built
// qel: --frames 6
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;

// Strokes that blend and strokes with gradient and bitmap fills, which the
// GPU frame tests draw in cpu and gpu mode. The timeline places them; the
// script puts one inside a mask, one in a multiply group and one in a
// translucent layer. Each frame traces the strokes' rounded bounds.
public class GpuStrokeFills extends MovieClip {
    private var frame:int = 0;

    public function GpuStrokeFills() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        if (frame == 1) {
            getChildByName("masked").mask = getChildByName("mask");
            getChildByName("multiplied").blendMode = "multiply";
            var layered:DisplayObject = getChildByName("layered");
            layered.blendMode = "layer";
            layered.alpha = 0.6;
        }
        var line:Array = [];
        for (var i:int = 0; i < numChildren; i++) {
            var c:DisplayObject = getChildAt(i);
            line.push(Math.round(c.width) + "x" + Math.round(c.height));
        }
        trace(frame + ": " + line.join(", "));
    }
}
}
