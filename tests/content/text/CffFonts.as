// movie: built
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// DefineFont4 fonts drawn through "embeddedCFF" lines, each glyph's drawn
// ink box in the line's space: the pixels the line draws into a bitmap. "Units2048" is a name-keyed CFF of 2048
// units (FontMatrix 1/2048 as a real) whose glyphs use local and global
// subroutines, hint masks and flex; "Slant" shears through its FontMatrix
// (c = 0.00025); "NotoSubset" is the CID-keyed subset. At 204.8 and 100 px
// the boxes are fontTools' glyph bounds scaled (A 100..1100 x 0..1300
// units, C 600..2000 x -500..500, slant A 100..675 x 0..700); from 8 to 24
// px they are hinted. A line's glyph images are composited by the painter: a
// pixel of coverage c of opaque text over a transparent bitmap gets alpha
// (c x 255) >> 8 (255 at full coverage), so pixels of coverage 1 draw
// nothing and a box holds the pixels of coverage 2 and more. These are the
// boxes of FreeType's hinted rendering of the same programs counted from
// coverage 2 (the ideograph U+6F22 at 12 px: 11 rows above the baseline, 1
// below), but for the ideograph at 24 px, whose last column has coverage 2
// here and 1 in FreeType's rendering (23 columns where FreeType's give 22).
public class CffFonts extends Sprite {
    private function line(font:String, text:String, size:Number):TextLine {
        var f:ElementFormat = new ElementFormat(new FontDescription(font, "normal", "normal", "embeddedCFF"), size);
        var l:TextLine = new TextBlock(new TextElement(text, f)).createTextLine(null, 100000);
        addChild(l);
        return l;
    }
    private function box(l:TextLine):String {
        var bd:BitmapData = new BitmapData(500, 400, true, 0);
        bd.draw(l, new Matrix(1, 0, 0, 1, 100, 300));
        var r:Rectangle = bd.getColorBoundsRect(0xFF000000, 0, false);
        if (r.width == 0) return "none";
        return (r.x - 100) + " " + (r.y - 300) + " " + r.width + " " + r.height;
    }
    // The alpha of each row of the column through a glyph's middle.
    private function column(l:TextLine, x:int):String {
        var bd:BitmapData = new BitmapData(100, 100, true, 0);
        bd.draw(l, new Matrix(1, 0, 0, 1, 10, 50));
        var out:Array = [];
        for (var y:int = 30; y < 55; y++) {
            var a:uint = bd.getPixel32(10 + x, y) >>> 24;
            if (a != 0) out.push(a);
        }
        return out.join(",");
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
        // The column through the hollow of the frame "A" at 11.8 px: its top
        // bar (120 units, 0.69 px) and the bottom one. cffHinting
        // "horizontalStem" moves the top bar onto the hinted rows (the box
        // grows a row), "none" leaves it where the outline puts it, and the
        // "normal" rendering mode fills the unhinted outline itself. The cff
        // columns are the engine's coverage read back as (c x 255) >> 8:
        // coverage 58, 220 and 11, 164 (FreeType's renderings give 56, 219
        // hinted and 11, 165 unhinted); the normal column is the outline's
        // own fill.
        for each (var mode:Array in [["cff", "horizontalStem"], ["cff", "none"], ["normal", "horizontalStem"]]) {
            var pf:ElementFormat = new ElementFormat(new FontDescription("Units2048", "normal", "normal", "embeddedCFF",
                                                                         mode[0], mode[1]), 11.8);
            var pl:TextLine = new TextBlock(new TextElement("A", pf)).createTextLine(null, 100000);
            trace(mode.join(" ") + ": box " + box(pl) + " column " + column(pl, 3));
        }
        trace("compatible " + FontDescription.isFontCompatible("Units2048", "normal", "normal") + " " +
              FontDescription.isFontCompatible("Slant", "normal", "normal"));
    }
}
}
