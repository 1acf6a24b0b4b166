package {
import tevix.display.Sprite;
import tevix.text.*;
// The limits of a format's font name (127 bytes) and link target (31
// bytes) as HTML gives them: a name of two-byte characters keeps the whole
// characters that fit (63 of them) and no cut one.
public class FormatLimits extends Sprite {
    private static function repeat(s:String, n:int):String {
        var out:String = "";
        for (var i:int = 0; i < n; i++) out += s;
        return out;
    }
    private static function describe(s:String):String {
        var odd:int = 0;
        for (var i:int = 0; i < s.length; i++)
            if (s.charAt(i) != "a" && s.charAt(i) != "\u00e9") odd++;
        return s.length + " characters, " + odd + " others";
    }
    public function FormatLimits() {
        var t:TextField = new TextField();
        for each (var c:String in ["a", "\u00e9"]) {
            t.htmlText = "<a href='u' target='" + repeat(c, 40) + "'><font face='" + repeat(c, 200) + "'>x</font></a>";
            var f:TextFormat = t.getTextFormat(0);
            trace(escape(c) + ": face " + describe(f.font) + ", target " + describe(f.target));
        }
    }
}
}
