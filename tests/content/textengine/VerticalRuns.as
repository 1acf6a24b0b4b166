package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Elements turned in their line advance by their turned metrics: a quarter
// turn by the glyphs' vertical advances ("vmtx"), each glyph standing at its
// vertical origin ("VORG") from its start ("rotate270", the upright glyphs
// of a line turned to run down) or from its end ("rotate90"); "rotate270"
// also takes the font's vertical forms ("vert": the brackets and the full
// stop). A half turn keeps the horizontal advances
// with each glyph's origin at its end. Noto Sans CJK JP at 1000 pixels, one
// pixel a font unit. text_engine.vertical_runs_reference recomputes the
// glyphs and positions with hb-shape and fontTools.
public class VerticalRuns extends Sprite {
    private static function glyphs(l:TextLine):String {
        var out:Array = [];
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph) out.push(g.@gid + "@" + g.@x);
        return out.join(" ");
    }

    public function VerticalRuns() {
        var cases:Array = [["rotate90", "\u6F22\uFF08\u5B57\uFF09\u3002"], ["rotate270", "\u6F22\uFF08\u5B57\uFF09\u3002"],
                           ["rotate180", "Ab\u6F22"], ["rotate0", "\u6F22\uFF08\u5B57\uFF09\u3002"]];
        for each (var c:Array in cases) {
            var f:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            f.kerning = "off";
            var b:TextBlock = new TextBlock(new TextElement(c[1], f, null, c[0]));
            var l:TextLine = b.createTextLine(null, 100000);
            trace(c[0] + " " + escape(c[1]) + ": width " + l.textWidth + " | " + glyphs(l));
        }
    }
}
}
