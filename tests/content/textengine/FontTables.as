// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/fonts.conf
package {
import tevix.display.Sprite;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// What the font's own tables change in a line ("QEL Font Tables", a fixture
// made from Noto Sans, 1000 units per em):
// - ligature carets: "ffi" and "fi" are one glyph each but one atom per
//   component, split at the "GDEF" carets (moved off the even split in the
//   fixture); "fl" has a contour-point caret the engine does not read, so it
//   stays whole; "ff" has no caret and splits evenly over its advance;
// - getAtomIndexAtPoint finds those atoms from stage points;
// - device widths: at 20 pixels with applyNonLinearFontScaling the glyphs
//   take the "hdmx" widths (the fixture's are 3 pixels wider than scaled),
//   without it their scaled advances.
// text_engine.font_tables_reference recomputes every figure with fontTools.
public class FontTables extends Sprite {
    private static const FONT:String = "QEL Font Tables";

    private static function line(text:String, size:Number, nonLinear:Boolean):TextLine {
        var f:ElementFormat = new ElementFormat(new FontDescription(FONT), size);
        f.kerning = "off";
        var b:TextBlock = new TextBlock(new TextElement(text, f));
        b.applyNonLinearFontScaling = nonLinear;
        return b.createTextLine(null, 100000);
    }
    // Glyph ids and x positions from the dump, in the dump's fixed point.
    private static function glyphs(l:TextLine):String {
        var out:Array = [];
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph) out.push(g.@gid + "@" + g.@x);
        return out.join(" ");
    }

    public function FontTables() {
        var l:TextLine = line("office flow", 100, true);
        l.x = 10;
        l.y = 150;
        addChild(l);
        trace("carets: " + l.atomCount + " atoms | " + glyphs(l));
        var probes:Array = [];
        for (var i:int = 0; i < l.atomCount; i++) {
            var r:Rectangle = l.getAtomBounds(i);
            trace("atom " + i + " [" + l.getAtomTextBlockBeginIndex(i) + "," + l.getAtomTextBlockEndIndex(i) +
                  ") left " + (r.left * 2048) + " center " + (l.getAtomCenter(i) * 2048) + " right " + (r.right * 2048) +
                  " wordLeft " + l.getAtomWordBoundaryOnLeft(i));
            // Just inside either edge, on the stage.
            probes.push(l.getAtomIndexAtPoint(10 + r.left + 0.1, 150 - 20),
                        l.getAtomIndexAtPoint(10 + r.right - 0.1, 150 + 10));
            if (l.getAtomIndexAtCharIndex(l.getAtomTextBlockBeginIndex(i)) != i) trace("char index of atom " + i + " differs");
        }
        trace("points: " + probes.join(","));
        trace("outside: " + [l.getAtomIndexAtPoint(5, 150), l.getAtomIndexAtPoint(10 + l.width + 5, 150),
                             l.getAtomIndexAtPoint(20, 150 - 400), l.getAtomIndexAtPoint(NaN, NaN)].join(","));
        var ff:TextLine = line("ff", 100, true);
        trace("ff: " + ff.atomCount + " atoms | " + glyphs(ff));
        for (i = 0; i < ff.atomCount; i++)
            trace("ff atom " + i + " left " + (ff.getAtomBounds(i).left * 2048) + " right " + (ff.getAtomBounds(i).right * 2048));
        for each (var nl:Boolean in [true, false]) {
            var w:TextLine = line("office flow", 20, nl);
            trace("20 px nonLinear " + nl + ": width " + (w.textWidth * 2048) + " | " + glyphs(w));
        }
        // Other sizes have no device widths: the same either way.
        trace("21 px same: " + (line("office flow", 21, true).textWidth == line("office flow", 21, false).textWidth));
    }
}
}
