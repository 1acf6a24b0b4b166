// qel: --frames 2 --png @OUT@/stage.png
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// Lines of a block with a lineRotation are turned about their origin:
// "rotate90" runs down the stage with the glyph tops to the right,
// "rotate270" runs up with them to the left, "rotate180" runs left upside
// down. The drawn pixels, the bounds, the atom boxes, the inline graphics
// and the dump's positions all turn alike; an atom's text rotation is its
// own turn within the line (none here), not the line's.
public class RotatedLines extends Sprite {
    private function line(rotation:String):TextLine {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 24);
        var block:TextBlock = new TextBlock(new TextElement("Turned", f));
        block.lineRotation = rotation;
        return block.createTextLine(null, 1000);
    }
    private function r(v:Number):Number { return Math.round(v); }
    private function box(x:Rectangle):String { return r(x.x) + " " + r(x.y) + " " + r(x.width) + " " + r(x.height); }

    public function RotatedLines() {
        var upright:TextLine = line("rotate0");
        var w:Number = upright.textWidth;
        trace("upright width " + r(w) + " ascent " + r(upright.ascent) + " descent " + r(upright.descent));
        for each (var rotation:String in ["rotate0", "rotate90", "rotate180", "rotate270"]) {
            var l:TextLine = line(rotation);
            var bd:BitmapData = new BitmapData(300, 300, true, 0);
            bd.draw(l, new Matrix(1, 0, 0, 1, 150, 150));
            var ink:Rectangle = bd.getColorBoundsRect(0xFF000000, 0, false);
            ink.offset(-150, -150);
            var b:Rectangle = l.getBounds(l);
            var inside:Boolean = b.left <= ink.left && b.right >= ink.right && b.top <= ink.top && b.bottom >= ink.bottom;
            var second:String = l.dump().split("\n")[4];
            trace(rotation + ": ink " + box(ink) + " bounds hold it " + inside + " atom 0 " + box(l.getAtomBounds(0)) +
                  " rotation " + l.getAtomTextRotation(0) + "\n  " + l.dump().split("\n")[1] + "\n  " +
                  second.replace(/^\s+/, "").replace(/ fontName='[^']*'/, ""));
        }
        // An inline graphic (10 by 20 pixels, standing on the baseline) turns
        // with its line.
        for each (var code:String in ["rotate0", "rotate90", "rotate180", "rotate270"]) {
            var shape:Shape = new Shape();
            shape.graphics.beginFill(0x0000FF);
            shape.graphics.drawRect(0, 0, 10, 20);
            var gf:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 24);
            var gb:TextBlock = new TextBlock(new GraphicElement(shape, 10, 20, gf));
            gb.lineRotation = code;
            var gl:TextLine = gb.createTextLine(null, 1000);
            trace(code + " graphic " + box(shape.getBounds(gl)));
        }
        // On the stage, one of each from a common origin.
        for each (var at:Array in [["rotate0", 200, 200], ["rotate90", 200, 200], ["rotate270", 200, 200]]) {
            var s:TextLine = line(at[0]);
            s.x = at[1];
            s.y = at[2];
            addChild(s);
        }
    }
}
}
