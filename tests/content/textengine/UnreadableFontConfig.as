// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/no-such-file.conf
// skip-when: ^skipped: |\+skipped: 
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A FONTCONFIG_FILE that cannot be read: fontconfig's own fallback
// configuration (its default font folders) with the engine's aliases still
// in it, so kana and Arabic in a font that lacks them are drawn by a font of
// their chains.
public class UnreadableFontConfig extends Sprite {
    private static function check(label:String, text:String, font:String, locale:String, fonts:Array):void {
        var f:ElementFormat = new ElementFormat(new FontDescription(font), 1000);
        if (locale != null) f.locale = locale;
        var line:TextLine = new TextBlock(new TextElement(text, f)).createTextLine(null, 1000000);
        var out:Array = [];
        for each (var g:XML in new XML(line.dump())..glyph) {
            var name:String = String(g.@fontName);
            out.push((int(g.@gid) != 0 ? "drawn" : "glyph 0") + " " + (fonts.indexOf(name) >= 0 ? name : "by " + name));
        }
        trace(label + ": " + out.join(", "));
    }

    public function UnreadableFontConfig() {
        if (!FontDescription.isDeviceFontCompatible("Noto Sans CJK JP", "normal", "normal") ||
            !FontDescription.isDeviceFontCompatible("DejaVu Sans", "normal", "normal")) {
            trace("skipped: the Noto CJK or DejaVu fonts are not in fontconfig's default folders");
            return;
        }
        check("kana ja", "\u304B\u306A", "DejaVu Sans", "ja", ["HiraKakuProN-W3", "STHeitiJ-Light"]);
        check("lao", "\u0E81", "Noto Sans CJK JP", null, ["ArialUnicodeMS"]);
    }
}
}
