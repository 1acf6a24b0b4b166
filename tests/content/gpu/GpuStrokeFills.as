// movie: built
// qel: --frames 6
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.events.Event;
import tevix.geom.Matrix;

// Strokes that blend and strokes with gradient and bitmap fills, which the
// GPU frame tests draw in cpu and gpu mode. The timeline places them; the
// script puts one inside a mask, one in a multiply group and one in a
// translucent layer, and draws strokes of its own: a translucent path
// crossing itself, two translucent strokes of one line style crossing
// each other (each its own stroke), a gradient stroke of curves. Each
// frame traces the strokes' rounded bounds.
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
            var drawn:Shape = new Shape();
            drawn.graphics.lineStyle(14, 0xc02080, 0.55, false, "normal", "round", "round");
            drawn.graphics.moveTo(20, 20);
            drawn.graphics.lineTo(110, 70);
            drawn.graphics.lineTo(110, 20);
            drawn.graphics.lineTo(20, 70);
            drawn.graphics.lineStyle(10, 0x2060c0, 0.5, false, "normal", "none", "miter", 4);
            drawn.graphics.moveTo(140, 20);
            drawn.graphics.lineTo(220, 75);
            drawn.graphics.moveTo(220, 20);
            drawn.graphics.lineTo(140, 75);
            var box:Matrix = new Matrix();
            box.createGradientBox(120, 60, 0.4, 240, 10);
            drawn.graphics.lineStyle(12);
            drawn.graphics.lineGradientStyle("linear", [0xff4000, 0x0040ff], [1, 0.4], [0, 255], box);
            drawn.graphics.moveTo(240, 60);
            drawn.graphics.curveTo(270, 0, 300, 40);
            drawn.graphics.curveTo(330, 80, 360, 20);
            drawn.x = 20;
            drawn.y = 300;
            addChild(drawn);
        }
        if (frame > 1)
            getChildAt(numChildren - 1).x = 20 + frame * 0.35;
        var line:Array = [];
        for (var i:int = 0; i < numChildren; i++) {
            var c:DisplayObject = getChildAt(i);
            line.push(Math.round(c.width) + "x" + Math.round(c.height));
        }
        trace(frame + ": " + line.join(", "));
    }
}
}
