// skip-when: ^skipped: |\+skipped: 
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// The fallback chains under the system's own font configuration (no
// FONTCONFIG_FILE): the chains' device families stand for the fonts a
// Linux system has for the script, so kana, Han, Hangul and Thai in a Latin
// font are drawn, each by a font of its locale's chain.
public class SystemFallback extends Sprite {
    private static function check(label:String, text:String, locale:String, fonts:Array,
                                  font:String = "Times New Roman"):void {
        var f:ElementFormat = new ElementFormat(new FontDescription(font), 1000);
        if (locale != null) f.locale = locale;
        var line:TextLine = new TextBlock(new TextElement(text, f)).createTextLine(null, 1000000);
        if (line == null) {
            trace(label + ": no line");
            return;
        }
        var x:XML = new XML(line.dump());
        var out:Array = [];
        var i:int = 0;
        for each (var g:XML in x..glyph) {
            var name:String = String(g.@fontName);
            var gid:int = int(g.@gid);
            var ch:String = i < text.length ? text.charAt(i) : "?";
            out.push(ch + " " + (gid != 0 ? "drawn" : "glyph 0") + " " +
                     (fonts.indexOf(name) >= 0 ? name : "by " + name + ", not " + fonts.join("/")));
            i++;
        }
        trace(label + ": " + out.join(", "));
    }

    public function SystemFallback() {
        var cjk:Boolean = FontDescription.isDeviceFontCompatible("Noto Sans CJK JP", "normal", "normal") ||
                          FontDescription.isDeviceFontCompatible("Noto Serif CJK JP", "normal", "normal");
        var thai:Boolean = FontDescription.isDeviceFontCompatible("Noto Sans Thai", "normal", "normal") ||
                           FontDescription.isDeviceFontCompatible("Garuda", "normal", "normal");
        var other:Boolean = FontDescription.isDeviceFontCompatible("DejaVu Sans", "normal", "normal") &&
                            FontDescription.isDeviceFontCompatible("FreeSerif", "normal", "normal");
        if (!cjk || !thai || !other) {
            trace("skipped: the Noto CJK, Thai, DejaVu or FreeFont fonts are not installed (scripts/install-deps installs them)");
            return;
        }
        var ja:Array = ["HiraKakuProN-W3", "STHeitiJ-Light"];
        check("kana ja", "\u3072\u3089\u304C\u306A\u30AB\u30BF", "ja", ja);
        check("han ja", "\u65E5\u672C\u8A9E", "ja", ja);
        check("han zh_CN", "\u4E2D\u6587", "zh_CN", ["STHeitiSC-Light"]);
        check("han zh_TW", "\u4E2D\u6587", "zh_TW", ["STHeitiTC-Light"]);
        check("hangul ko", "\uD55C\uAD6D\uC5B4", "ko", ["AppleGothic", "STHeitiK-Light"]);
        // Without a locale: the root chains.
        check("kana root", "\u304B\u306A", null, ["STHeitiTC-Light", "STHeitiSC-Light", "HiraKakuProN-W3"]);
        check("han root", "\u6F22", null, ["STHeitiTC-Light", "STHeitiSC-Light", "HiraKakuProN-W3"]);
        check("hangul root", "\uD55C", null, ["AppleGothic"]);

        // Scripts a CJK font lacks: Hebrew from the Times family, Arabic from
        // it or the next of its chain, Thai from its own family, Armenian and Lao
        // from the Unicode one.
        var cjkFont:String = "Noto Sans CJK JP";
        check("thai", "\u0E20\u0E32\u0E29\u0E32", null, ["Thonburi", "ArialUnicodeMS"], cjkFont);
        check("hebrew", "\u05D0\u05D1", null, ["TimesNewRomanPSMT"], cjkFont);
        check("arabic", "\u0628", null, ["TimesNewRomanPSMT", "ArialUnicodeMS"], cjkFont);
        check("armenian", "\u0531\u0532", null, ["ArialUnicodeMS"], cjkFont);
        check("lao", "\u0E81\u0E82", null, ["ArialUnicodeMS"], cjkFont);
        // The Latin text keeps its own font.
        check("latin", "Ab", "ja", ["TimesNewRomanPSMT"]);
    }
}
}
