// env: FONTCONFIG_FILE=@DIR@/../../text/engine/fontconfig/fonts.conf
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// What the element format asks of the shaper: digit and case features,
// case transforms that change the number of characters, automatic kerning,
// East Asian punctuation halves, and fonts from the locale's fallback chains
// for characters the format's font lacks. Font size 1000 for Noto Sans
// (1000 units per em): positions are the fonts' own units. The test font
// configuration gives the chains' names to installed fonts.
public class FormatFeatures extends Sprite {
    private static function glyphs(line:TextLine, font:String):String {
        var out:Array = [];
        var re:RegExp = /fontName='([^']*)'[^>]*gid='(\d+)'[^>]* x='([-\d.]+)'/g;
        var m:Object;
        var d:String = line.dump();
        while ((m = re.exec(d)) != null) out.push(m[2] + "@" + Math.round(Number(m[3])) + (m[1] != font ? " " + m[1] : ""));
        return out.join(" ");
    }

    private static function show(label:String, text:String, font:String, setup:Function = null,
                                 justifier:TextJustifier = null, level:int = 0):void {
        var format:ElementFormat = new ElementFormat(new FontDescription(font), 1000);
        if (setup != null) setup(format);
        var block:TextBlock = new TextBlock(new TextElement(text, format));
        if (justifier != null) block.textJustifier = justifier;
        block.bidiLevel = level;
        var line:TextLine = block.createTextLine(null, 1000000);
        trace(label + ": " + line.atomCount + " atoms | " + glyphs(line, font));
    }

    private static function widths(label:String, text:String, font:String, justifier:TextJustifier):void {
        var block:TextBlock = new TextBlock(new TextElement(text, new ElementFormat(new FontDescription(font), 1000)));
        block.textJustifier = justifier;
        var line:TextLine = block.createTextLine(null, 1000000);
        var w:Array = [];
        for (var i:int = 0; i < line.atomCount; i++) w.push(line.getAtomBounds(i).width);
        trace(label + ": atom widths " + w.join(" ") + " | " + glyphs(line, font));
    }

    public function FormatFeatures() {
        var sans:String = "Noto Sans";
        show("digits default", "0123", sans);
        show("digits oldStyle", "0123", sans, function(f:ElementFormat):void { f.digitCase = "oldStyle"; });
        show("digits lining", "0123", sans, function(f:ElementFormat):void { f.digitCase = "lining"; });
        show("digits proportional", "0111", sans, function(f:ElementFormat):void { f.digitWidth = "proportional"; });
        show("digits tabular", "0111", sans, function(f:ElementFormat):void { f.digitWidth = "tabular"; });
        show("case default", "Hab", sans);
        show("case caps", "Hab", sans, function(f:ElementFormat):void { f.typographicCase = "caps"; });
        show("case title", "hab", sans, function(f:ElementFormat):void { f.typographicCase = "title"; });
        show("case smallCaps", "Hab", sans, function(f:ElementFormat):void { f.typographicCase = "smallCaps"; });
        show("case capsAndSmallCaps", "Hab", sans, function(f:ElementFormat):void { f.typographicCase = "capsAndSmallCaps"; });
        show("case uppercase", "stra\u00DFe \uFB03x", sans, function(f:ElementFormat):void { f.typographicCase = "uppercase"; });
        show("case lowercase", "HAB", sans, function(f:ElementFormat):void { f.typographicCase = "lowercase"; });
        var cjk:String = "Noto Sans CJK JP";
        show("kana kerning on", "\u30A2\u30F3\u30C8", cjk);
        show("kana kerning auto", "\u30A2\u30F3\u30C8", cjk, function(f:ElementFormat):void { f.kerning = "auto"; });
        show("latin kerning auto", "AVA", sans, function(f:ElementFormat):void { f.kerning = "auto"; });
        widths("east asian punctuation", "\u6F22\u3001\u5B57\u300C\u5B57\u300D", cjk, new EastAsianJustifier("ja", "unjustified"));
        widths("punctuation with spaces", "\u6F22\u3001\u5B57", cjk, new SpaceJustifier("ja", "unjustified"));
        show("fallback parentheses", "\u05D0(\u05D1)", "Noto Sans Hebrew", null, null, 1);
        show("fallback hebrew", "ab \u05D0\u05D1", sans);
        show("spaces the font lacks", "\u05D0\u2003\u05D1\u2009\u05D0", "Noto Sans Hebrew", null, null, 1);
        show("fallback kanji ja", "a\u6F22\u5B57", sans, function(f:ElementFormat):void { f.locale = "ja"; });
    }
}
}
