package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Baselines other than roman: the line's six baseline positions from its
// baselineZero, from the line's largest font or the block's baseline font
// (Noto Sans CJK has a "BASE" table, DejaVu Sans has none and takes its
// ascent and descent lines), and elements placed by dominantBaseline,
// alignmentBaseline and baselineShift. text_engine.baselines_reference
// checks these figures against the fonts read with fontTools.
public class Baselines extends Sprite {
    private static const CODES:Array = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman",
                                        "ascent", "descent"];
    private static const LATIN:String = "DejaVu Sans";
    private static const CJK:String = "Noto Sans CJK JP";

    private static function fmt(font:String, size:Number):ElementFormat {
        return new ElementFormat(new FontDescription(font), size);
    }
    private static function positions(l:TextLine):String {
        var out:Array = [];
        for (var k:int = 0; k < CODES.length; k++) out.push(l.getBaselinePosition(CODES[k]).toFixed(4));
        return out.join(" ");
    }
    // The y of the glyphs of one font in the line's dump.
    private static function glyphY(l:TextLine, font:String):String {
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph) if (String(g.@fontName) == font) return Number(g.@y).toFixed(4);
        return "none";
    }

    public function Baselines() {
        var fonts:Array = [[LATIN, 20], [CJK, 20], [CJK, 33]];
        for (var f:int = 0; f < fonts.length; f++)
            for (var z:int = 0; z < CODES.length; z++) {
                var b:TextBlock = new TextBlock(new TextElement("Ab\u6F22", fmt(fonts[f][0], fonts[f][1])));
                b.baselineZero = CODES[z];
                var l:TextLine = b.createTextLine(null, 1000);
                trace("line " + fonts[f][0] + " " + fonts[f][1] + " zero " + CODES[z] + ": " + positions(l));
            }
        // The block's baseline font decides, whatever the text's fonts.
        b = new TextBlock(new TextElement("Ab", fmt(LATIN, 20)), null, null, "rotate0", "ideographicBottom", 0,
                          true, new FontDescription(CJK), 30);
        trace("baseline font " + CJK + " 30 zero ideographicBottom: " + positions(b.createTextLine(null, 1000)));
        // The largest font of the line decides.
        var parts:Vector.<ContentElement> = Vector.<ContentElement>([new TextElement("Ab", fmt(LATIN, 12)),
                                                                     new TextElement("\u6F22", fmt(CJK, 24))]);
        b = new TextBlock(new GroupElement(parts));
        b.baselineZero = "ascent";
        trace("largest " + CJK + " 24 zero ascent: " + positions(b.createTextLine(null, 1000)));

        // A CJK element beside a Latin one of the same size (the first run's
        // font makes the line's baselines): placed by its dominant baseline on
        // the line's alignment baseline, then shifted.
        var cases:Array = [["roman", "useDominantBaseline", 0], ["ideographicTop", "useDominantBaseline", 0],
                           ["ideographicCenter", "roman", 0], ["ascent", "ideographicBottom", 0],
                           ["descent", "ascent", 0], ["ideographicBottom", "ideographicCenter", 3],
                           ["roman", "roman", -4.5]];
        for (var c:int = 0; c < cases.length; c++) {
            var cjk:ElementFormat = fmt(CJK, 20);
            cjk.dominantBaseline = cases[c][0];
            cjk.alignmentBaseline = cases[c][1];
            cjk.baselineShift = cases[c][2];
            parts = Vector.<ContentElement>([new TextElement("Ab", fmt(LATIN, 20)), new TextElement("\u6F22", cjk)]);
            b = new TextBlock(new GroupElement(parts));
            l = b.createTextLine(null, 1000);
            trace("element " + cases[c].join(" ") + ": latin y " + glyphY(l, LATIN) + " cjk y " + glyphY(l, CJK) +
                  " ascent " + l.ascent.toFixed(4) + " descent " + l.descent.toFixed(4));
        }
        // A graphic's box stands on the baseline: its centre on the line's
        // ideographic centre.
        var gf:ElementFormat = fmt(LATIN, 20);
        gf.dominantBaseline = "ideographicCenter";
        gf.alignmentBaseline = "ideographicCenter";
        var box:Sprite = new Sprite();
        parts = Vector.<ContentElement>([new TextElement("Ab", fmt(LATIN, 20)), new GraphicElement(box, 10, 12, gf)]);
        b = new TextBlock(new GroupElement(parts));
        l = b.createTextLine(null, 1000);
        trace("graphic 10x12 centre on centre: top " + box.parent.y.toFixed(4) + " line centre " +
              l.getBaselinePosition("ideographicCenter").toFixed(4));
        // Changing the baseline settings leaves the lines valid; a new line
        // takes them.
        b.baselineZero = "ideographicTop";
        trace("after baselineZero: " + l.validity + " new line " + positions(b.createTextLine(null, 1000)));
    }
}
}
