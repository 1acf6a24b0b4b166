// movie: built
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// DefineFont4 fonts drawn through "embeddedCFF" lines, each glyph's drawn
// outline box in the line's space. "Units2048" is a name-keyed CFF of 2048
// units (FontMatrix 1/2048 as a real) whose glyphs use local and global
// subroutines, hint masks and flex; "Slant" shears through its FontMatrix
// (c = 0.00025); "NotoSubset" is the CID-keyed subset. At 204.8 and 100 px
// the boxes are fontTools' glyph bounds scaled (A 100..1100 x 0..1300
// units, C 600..2000 x -500..500, slant A 100..675 x 0..700); from 8 to 24
// px they are hinted, and their rows round out to the ink boxes FreeType's
// hinted rendering of the same programs gives (the ideograph U+6F22 at 12
// px: 11 rows above the baseline, 1 below).
public class CffFonts extends Sprite {
    private function line(font:String, text:String, size:Number):TextLine {
        var f:ElementFormat = new ElementFormat(new FontDescription(font, "normal", "normal", "embeddedCFF"), size);
        var l:TextLine = new TextBlock(new TextElement(text, f)).createTextLine(null, 100000);
        addChild(l);
        return l;
    }
    private function box(l:TextLine):String {
        if (l.numChildren == 0) return "none";
        var r:Rectangle = l.getChildAt(0).getBounds(l);
        return r.x.toFixed(2) + " " + r.y.toFixed(2) + " " + r.width.toFixed(2) + " " + r.height.toFixed(2);
    }
    public function CffFonts() {
        for each (var c:String in ["A", "B", "C", "D"]) {
            var l:TextLine = line("Units2048", c, 204.8);
            trace(c + " width " + l.textWidth + " box " + box(l));
        }
        var s:TextLine = line("Slant", "A", 100);
        trace("slant width " + s.textWidth + " box " + box(s));
        for each (var size:Number in [8, 9, 10, 11, 12, 13, 14, 16, 20, 24]) {
            var out:String = "size " + size;
            for each (var spec:Array in [["Units2048", "A"], ["Units2048", "C"], ["NotoSubset", "\u6F22"], ["NotoSubset", "A"], ["NotoSubset", "B"]])
                out += " | " + box(line(spec[0], spec[1], size));
            trace(out);
        }
        trace("compatible " + FontDescription.isFontCompatible("Units2048", "normal", "normal") + " " +
              FontDescription.isFontCompatible("Slant", "normal", "normal"));
    }
}
}
