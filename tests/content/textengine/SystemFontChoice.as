// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/fonts.conf
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Which installed font a line's characters get, with the tests' font
// configuration: the family table's styled faces, the engine's generic
// names, names outside ASCII, and the locale fallback chains for the
// characters a font lacks.
public class SystemFontChoice extends Sprite {
    // The fonts of a line's glyphs, each with its glyph ids, and its width.
    private static function fontsOf(font:String, weight:String, posture:String, text:String, locale:String):String {
        var f:ElementFormat = new ElementFormat(new FontDescription(font, weight, posture), 1000);
        f.locale = locale;
        var b:TextBlock = new TextBlock(new TextElement(text, f));
        var l:TextLine = b.createTextLine(null, 1000000);
        if (l == null) return "no line: " + b.textLineCreationResult;
        var x:XML = new XML(l.dump());
        var out:Array = [];
        var last:String = null;
        for each (var g:XML in x..glyph) {
            var name:String = g.@fontName + (g.@isBold == "y" ? " synthetic-bold" : "") +
                              (g.@isItalic == "y" ? " synthetic-italic" : "");
            if (name != last) out.push(name + ":");
            out[out.length - 1] += " " + g.@gid;
            last = name;
        }
        return out.join(", ") + " width " + l.textWidth;
    }

    public function SystemFontChoice() {
        var names:Array = ["Times New Roman", "Heiti J", "_serif", "_sans", "\u660E\u671D", "_\u30B4\u30B7\u30C3\u30AF",
                           "_\u7B49\u5E45", "\u30C6\u30B9\u30C8\u66F8\u4F53", "No Such Family"];
        // Compatible: a font of exactly that name is installed (generic names
        // are not mapped here).
        for each (var n:String in names)
            trace("compatible " + n + ": " + FontDescription.isDeviceFontCompatible(n, "normal", "normal"));

        // Styles: a mapped family gets the family's own bold and italic
        // faces; a face that lacks the style is marked for a synthetic one.
        var styles:Array = [["normal", "normal"], ["bold", "normal"], ["normal", "italic"], ["bold", "italic"]];
        for each (var font:String in ["Times New Roman", "Heiti J", "FreeSerif"])
            for each (var st:Array in styles)
                trace(font + " " + st[0] + " " + st[1] + ": " + fontsOf(font, st[0], st[1], "Hi", "en"));

        // Generic and non-ASCII names.
        for each (var g:String in ["\u660E\u671D", "_\u30B4\u30B7\u30C3\u30AF", "_\u7B49\u5E45", "\u30C6\u30B9\u30C8\u66F8\u4F53"])
            trace(g + ": " + fontsOf(g, "normal", "normal", "Hi", "en"));

        // A font whose GPOS and OS/2 entries point past the end of its file:
        // those tables count as absent (no kerning, fallback metrics), the
        // font itself is used.
        trace("compatible damaged: " + FontDescription.isDeviceFontCompatible("QEL Damaged Tables", "normal", "normal"));
        trace("damaged: " + fontsOf("QEL Damaged Tables", "normal", "normal", "AVa", "en"));
        var m:FontMetrics = new ElementFormat(new FontDescription("QEL Damaged Tables"), 1000).getFontMetrics();
        trace("damaged metrics: emBox " + m.emBox);

        // Without "OS/2": the engine font's fixed fallbacks (in 2048ths of
        // the em; this font has 2048 units per em).
        var n2:FontMetrics = new ElementFormat(new FontDescription("QEL No OS2"), 2048).getFontMetrics();
        trace("no OS/2 metrics: strikethrough " + n2.strikethroughOffset + " " + n2.strikethroughThickness +
              " subscript " + n2.subscriptOffset * 2048 + " " + n2.subscriptScale * 2048 + " superscript " +
              n2.superscriptOffset * 2048 + " " + n2.superscriptScale * 2048);

        // A symbol map keeps its characters at U+F000, U+F100 or U+F200 plus
        // their code: 'A', 'e' and 'o' come from the font itself.
        trace("symbol pages: " + fontsOf("QEL Symbol Pages", "normal", "normal", "Aeo", "en"));

        // Fallback: script lists, then class lists, locale to root.
        var cases:Array = [
            ["ja", "Times New Roman", "a\u3042\u65E5"],      // kana and Han: the ja class list
            ["zh_TW", "Times New Roman", "\u65E5\u672C"],    // Han: Heiti TC
            ["zh-Hant-TW", "Times New Roman", "\u65E5"],     // the script subtag is skipped
            ["zh_CN", "Times New Roman", "\u65E5\u3105"],    // Han and bopomofo: Heiti SC
            ["zh_SG", "Times New Roman", "\u65E5"],          // zh, then the root list: Heiti TC
            ["ko", "Times New Roman", "\uD55C\uAD6D"],       // Hangul: the script list (AppleGothic)
            ["en", "DejaVu Sans", "a\u0E01\u0E32"],          // Thai: Thonburi
            ["en", "DejaVu Sans", "\u0915"],                 // Devanagari: no chain, glyph 0
            ["ja", "DejaVu Sans", "a\u2014\u3001"]           // punctuation and CJK symbols
        ];
        for each (var c:Array in cases)
            trace(c[0] + " " + c[1] + ": " + fontsOf(c[1], "normal", "normal", c[2], c[0]));
    }
}
}
