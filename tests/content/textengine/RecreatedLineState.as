// qel: --frames 8
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.geom.ColorTransform;
import tevix.text.engine.*;

// recreateTextLine hands back the same line with a plain display state:
// no children, alpha 1, blend mode normal, no filters, no mask, no
// nine-slice grid, an identity matrix and colour transform, visible, its
// userData cleared, and off the lists of frame events (its enterFrame
// listener stays registered but hears nothing; a listener added later
// puts the line back on the list, and then both hear);
// it stays where it is in the display list. Also when the line is reset
// to an empty, invalid line by a width of 0.
public class RecreatedLineState extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

    private function dress(l:TextLine):void {
        l.addChild(new Sprite());
        l.blendMode = "multiply";
        l.filters = [new BlurFilter()];
        l.rotation = 30;
        l.scaleX = 2;
        l.scaleY = 3;
        l.x = 10;
        l.y = 20;
        l.visible = false;
        var m:Shape = new Shape();
        addChild(m);
        l.mask = m;
        l.transform.colorTransform = new ColorTransform(0.5, 1, 1, 0.25);
        l.userData = "kept?";
    }

    private function state(name:String, l:TextLine):void {
        var ct:ColorTransform = l.transform.colorTransform;
        trace(name + ": children " + l.numChildren + ", alpha " + l.alpha + ", blend " + l.blendMode + ", filters " +
              l.filters.length + ", rotation " + l.rotation + ", scale " + l.scaleX + " " + l.scaleY + ", at " + l.x +
              " " + l.y + ", visible " + l.visible + ", mask " + l.mask + ", scale9Grid " + l.scale9Grid +
              ", colour " + ct.redMultiplier + " " + ct.alphaMultiplier + ", userData " + l.userData +
              ", on the display list " + (l.parent == this) + ", validity " + l.validity);
    }

    public function RecreatedLineState() {
        var b:TextBlock = new TextBlock(new TextElement("aaa bbb", F));
        var l:TextLine = b.createTextLine(null, 50);
        addChild(l);
        dress(l);
        var frames:int = 0;
        var count:Function = function(e:Event):void { frames++; };
        l.addEventListener(Event.ENTER_FRAME, count);
        var r:TextLine = b.recreateTextLine(l, null, 60);
        trace("same line " + (r == l) + ", text " + l.rawTextLength);
        state("recreated", l);
        var self:RecreatedLineState = this;
        var seen:Array = [];
        addEventListener(Event.ENTER_FRAME, function(e:Event):void {
            seen.push(frames);
            if (seen.length == 2) l.addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames += 10; });
            if (seen.length == 4) {
                trace("enterFrame heard by the recreated line, frame by frame: " + seen.join(" ") +
                      ", still registered " + l.hasEventListener(Event.ENTER_FRAME));
                self.removeEventListener(Event.ENTER_FRAME, arguments.callee);
            }
        });
        dress(l);
        trace("width 0: " + b.recreateTextLine(l, null, 0));
        state("reset empty", l);
    }
}
}
