package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Justified lines with tabs: a tab stands where the natural widths before
// it put it, only the text after the line's last tab stretches, and the
// line's atoms end at its width.
public class TabJustification extends Sprite {
    private static function atoms(line:TextLine):String {
        var o:Array = [];
        for (var i:int = 0; i < line.atomCount; i++) {
            var r:* = line.getAtomBounds(i);
            o.push(line.getAtomTextBlockBeginIndex(i) + "@" + r.x.toFixed(1) + "+" + r.width.toFixed(1));
        }
        return o.join(" ");
    }

    public function TabJustification() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var cases:Array = [["grid", "a a a\tb b b b", null], ["start 100", "a a a\tb b b b", new TabStop("start", 100)],
                           ["two tabs", "a a\tb b\tc c c", new TabStop("start", 60)],
                           ["end 150", "a a\tb b b", new TabStop("end", 150)],
                           ["letters", "ab ab\tcd cd", new TabStop("start", 100)]];
        for each (var c:Array in cases) {
            var b:TextBlock = new TextBlock(new TextElement(c[1], f));
            if (c[2]) b.tabStops = new <TabStop>[c[2]];
            b.textJustifier = new SpaceJustifier("en", "allIncludingLast", c[0] == "letters");
            var l:TextLine = b.createTextLine(null, 300);
            var last:* = l.getAtomBounds(l.atomCount - 1);
            trace(c[0] + ": width " + l.textWidth + " ends at " + (last.x + last.width).toFixed(2) + " | " + atoms(l));
        }
    }
}
}
