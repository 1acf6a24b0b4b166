package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A group turned "rotate180" stands upside down with its own ideographic
// centre on the line's, as a quarter-turned group centres on it: its glyph
// origins (its zero baseline, turned) lie at the line's centre plus its own
// centre's distance from its zero baseline.
public class HalfTurnedGroups extends Sprite {
    private static function ys(l:TextLine, size:int):String {
        var out:Array = [];
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph)
            if (Number(g.@pointSize) == size) out.push(g.@gid + "@" + Number(g.@x).toFixed(2) + "," + Number(g.@y).toFixed(2) + "," + g.@rotation);
        return out.join(" ");
    }

    public function HalfTurnedGroups() {
        // line font and size, group font and size
        var cases:Array = [["DejaVu Sans", 20, "DejaVu Sans", 10], ["DejaVu Sans", 20, "DejaVu Sans", 40],
                           ["Noto Sans CJK JP", 30, "DejaVu Sans", 20], ["DejaVu Sans", 30, "Noto Sans CJK JP", 20]];
        for each (var c:Array in cases) {
            var lf:ElementFormat = new ElementFormat(new FontDescription(c[0]), c[1]);
            var gf:ElementFormat = new ElementFormat(new FontDescription(c[2]), c[3]);
            lf.kerning = gf.kerning = "off";
            var inner:Vector.<ContentElement> = new Vector.<ContentElement>();
            inner.push(new TextElement("Ab", gf));
            var parts:Vector.<ContentElement> = new Vector.<ContentElement>();
            parts.push(new TextElement("x", lf), new GroupElement(inner, null, null, "rotate180"), new TextElement("x", lf));
            var b:TextBlock = new TextBlock(new GroupElement(parts));
            var l:TextLine = b.createTextLine(null, 1000);
            // The group's own centre, from the same text laid out upright on its own.
            var alone:TextBlock = new TextBlock(new TextElement("Ab", gf.clone()));
            var al:TextLine = alone.createTextLine(null, 1000);
            var own:Number = al.getBaselinePosition(TextBaseline.IDEOGRAPHIC_CENTER) - al.getBaselinePosition(TextBaseline.ROMAN);
            var centre:Number = l.getBaselinePosition(TextBaseline.IDEOGRAPHIC_CENTER) - l.getBaselinePosition(TextBaseline.ROMAN);
            trace(c.join(" ") + ": width " + l.textWidth.toFixed(2) + " ascent " + l.ascent.toFixed(2) + " descent " +
                  l.descent.toFixed(2) + " | " + ys(l, c[3]) + " | centre " + centre.toFixed(2) + " own " + own.toFixed(2) +
                  " sum " + (centre + own).toFixed(2) + " atom " + l.getAtomBounds(1));
        }
    }
}
}
