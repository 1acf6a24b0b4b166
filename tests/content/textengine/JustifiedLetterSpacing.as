package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Lines justified with letter spacing span their width exactly: the
// atoms' shares add up to the solved width, however many atoms share the
// stretch (space justification with letterSpacing, in both paragraph
// directions, and East Asian lines stretched beyond their pair rules).
public class JustifiedLetterSpacing extends Sprite {
    private static function extent(line:TextLine, text:String):String {
        var lo:Number = 1e9, hi:Number = -1e9;
        for (var i:int = 0; i < line.atomCount; i++) {
            var c:String = text.charAt(line.getAtomTextBlockBeginIndex(i));
            if (c == " " || c == "\u3000") continue;
            var r:* = line.getAtomBounds(i);
            lo = Math.min(lo, r.x);
            hi = Math.max(hi, r.x + r.width);
        }
        return line.rawTextLength + "[" + lo.toFixed(3) + "," + hi.toFixed(3) + "]";
    }

    private static function lines(label:String, text:String, format:ElementFormat, justifier:TextJustifier,
                                  width:Number, level:int):void {
        var b:TextBlock = new TextBlock(new TextElement(text, format));
        b.bidiLevel = level;
        b.textJustifier = justifier;
        var p:TextLine = null, out:Array = [];
        while ((p = b.createTextLine(p, width)) != null) out.push(extent(p, text));
        trace(label + ": " + out.join(" "));
    }

    public function JustifiedLetterSpacing() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var latin:String = "abc wxyz wxyz def 123 ghi jkl mno pqr stu vwx yz abcdefgh ijk";
        var mixed:String = "abc \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD def 123 ghi \u05D0\u05D1\u05D2 jkl mno pqr stu";
        for each (var level:int in [0, 1]) {
            lines("latin " + level, latin, f, new SpaceJustifier("en", "allIncludingLast", true), 200, level);
            lines("mixed " + level, mixed, f, new SpaceJustifier("en", "allIncludingLast", true), 200, level);
        }
        var ja:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 20, 0, 1, "auto",
                                                 "roman", "useDominantBaseline", 0, "on", 0, 0, "ja");
        lines("kana", "\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053", ja,
              new EastAsianJustifier("ja", "allIncludingLast"), 517, 0);
    }
}
}
