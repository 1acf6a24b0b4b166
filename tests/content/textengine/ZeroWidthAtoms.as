package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A zero-width space, word joiner or soft hyphen has no glyph of its own:
// its atom stands with no width at the edge it shares with the next atom,
// and the character before it keeps its whole glyph, left to right and
// right to left.
public class ZeroWidthAtoms extends Sprite {
    private static function atoms(line:TextLine):String {
        var o:Array = [];
        for (var i:int = 0; i < line.atomCount; i++) {
            var r:* = line.getAtomBounds(i);
            o.push(line.getAtomTextBlockBeginIndex(i) + "@" + r.x.toFixed(2) + "+" + r.width.toFixed(2) +
                   " c" + line.getAtomCenter(i).toFixed(2));
        }
        return o.join(", ");
    }

    public function ZeroWidthAtoms() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var cases:Array = [["zwsp", "ab\u200Bcd", 0], ["word joiner", "ab\u2060cd", 0], ["soft hyphen", "ab\u00ADcd", 0],
                           ["two", "a\u200B\u2060b", 0], ["hebrew", "\u05D0\u05D1\u200B\u05D2", 1]];
        for each (var c:Array in cases) {
            var b:TextBlock = new TextBlock(new TextElement(c[1], f));
            b.bidiLevel = c[2];
            var l:TextLine = b.createTextLine(null, 500);
            trace(c[0] + ": " + atoms(l));
            trace("  at 24.5: " + l.getAtomIndexAtPoint(24.5, 0) + " at 27: " + l.getAtomIndexAtPoint(27, 0));
        }
    }
}
}
