package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.text.engine.*;

// An inline graphic is faded by its format's alpha: the line gives the
// graphic's holder the alpha byte of the run colour (integer part of
// alpha x 255) over 255, read back in the display object's 1/256 steps,
// and keeps it when the line turns static. The line's own text is not
// faded by it.
public class GraphicAlpha extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

    private static function box(w:Number, h:Number):Shape {
        var s:Shape = new Shape();
        s.graphics.beginFill(0x0000FF);
        s.graphics.drawRect(0, 0, w, h);
        s.graphics.endFill();
        return s;
    }

    private static function line(alpha:Number, g:Shape):TextLine {
        var f:ElementFormat = F.clone();
        f.alpha = alpha;
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        v.push(new TextElement("ab", F));
        v.push(new GraphicElement(g, 30, 40, f));
        return new TextBlock(new GroupElement(v, F)).createTextLine(null, 400);
    }

    public function GraphicAlpha() {
        // 0.5 -> 127 -> 127/255 -> 127/256; 0.25 -> 63 -> 63/256; 0 and 1 kept.
        for each (var a:Number in [1, 0.5, 0.25, 0]) {
            var g:Shape = box(30, 40);
            var l:TextLine = line(a, g);
            trace("alpha " + a + ": holder " + g.parent.alpha.toFixed(5) + ", graphic " + g.alpha);
        }
        // Drawn: the box's pixels carry the faded alpha, the text does not.
        var h:Shape = box(30, 40);
        var half:TextLine = line(0.5, h);
        var bd:BitmapData = new BitmapData(80, 60, true, 0);
        bd.draw(half, new Matrix(1, 0, 0, 1, 5, 50));
        // The box spans x 24.95..54.95 and y -40..0 of the line.
        var p:uint = bd.getPixel32(45, 30);
        trace("box pixel alpha " + (p >>> 24) + " blue " + (p & 0xFF));
        var ink:Boolean = false;
        for (var x:int = 5; x < 29; x++)
            for (var y:int = 35; y < 50; y++)
                if ((bd.getPixel32(x, y) >>> 24) == 0xFF) ink = true;
        trace("text keeps full alpha: " + ink);
        half.validity = "static";
        trace("static: holder " + h.parent.alpha.toFixed(5) + " in line " + (h.parent.parent == half));
    }
}
}
