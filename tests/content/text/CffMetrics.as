// movie: built
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// ElementFormat.getFontMetrics from the engine's own reading of a
// DefineFont4 program (2048 units, size 2048, so one unit is one pixel):
// "Decorations" has a "post" underline at -120, 60 thick, strikeout 600 and
// 90, subscript y size 1400 at 300, superscript 1200 at 800 (fontTools
// wrote them); the underline offset is the negated position, not moved by
// half its thickness. "Bare" is the same program without "OS/2", "hhea"
// and "post": it still lays out, and every value takes its fallback
// (strikeout 537 and 102, subscript 1331 at 154, superscript 1331 at 717,
// line gap 410, ascent 1481 and descent 558, in 2048ths of the em; no
// underline). Decorations' line takes its "OS/2" typographic ascender and
// descender, 1638 and -409.
public class CffMetrics extends Sprite {
    private static function show(font:String):void {
        var f:ElementFormat = new ElementFormat(new FontDescription(font, "normal", "normal", "embeddedCFF"), 2048);
        try {
            var m:FontMetrics = f.getFontMetrics();
            trace(font + ": emBox " + m.emBox + " underline " + m.underlineOffset + " " + m.underlineThickness +
                  " strikethrough " + m.strikethroughOffset + " " + m.strikethroughThickness +
                  " subscript " + m.subscriptOffset * 2048 + " " + m.subscriptScale * 2048 +
                  " superscript " + m.superscriptOffset * 2048 + " " + m.superscriptScale * 2048 +
                  " lineGap " + m.lineGap);
        } catch (e:Error) {
            trace(font + ": error " + e.errorID);
        }
        var l:TextLine = new TextBlock(new TextElement("AB", f)).createTextLine(null, 100000);
        trace(font + " line: ascent " + l.ascent + " descent " + l.descent);
    }

    public function CffMetrics() {
        show("Decorations");
        show("Bare");
    }
}
}
