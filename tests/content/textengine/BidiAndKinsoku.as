package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A mixed Hebrew, English and digits line: each atom's text index and bidi
// level in visual order; Japanese broken with the East Asian justifier:
// no line starts with closing punctuation or ends with an opening bracket.
public class BidiAndKinsoku extends Sprite {
    public function BidiAndKinsoku() {
        var format:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var mixed:String = "\u05E9\u05DC\u05D5\u05DD world 2024 \u05E2\u05D5\u05DC\u05DD";
        for (var level:int = 0; level < 2; level++) {
            var block:TextBlock = new TextBlock(new TextElement(mixed, format));
            block.bidiLevel = level;
            var line:TextLine = block.createTextLine(null, 1000);
            var order:Array = [];
            for (var i:int = 0; i < line.atomCount; i++)
                order.push(line.getAtomTextBlockBeginIndex(i) + ":" + line.getAtomBidiLevel(i));
            trace("level " + level + ": " + order.join(" "));
        }

        var ja:String = "\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3002\u300C\u62EC\u5F27\u300D\u3068\u53E5\u8AAD\u70B9\u3001" +
                        "\u304C\u3042\u308B\u3002\u6F22\u5B57\u3068\u304B\u306A\u3001\u305D\u3057\u3066\u300C\u5F15\u7528\u300D\u3002";
        var jaFormat:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 20, 0, 1, "auto",
                                                       "roman", "useDominantBaseline", 0, "on", 0, 0, "ja");
        var closing:String = "\u3001\u3002\u300D\uFF09";
        for (var width:int = 60; width <= 140; width += 20) {
            var jb:TextBlock = new TextBlock(new TextElement(ja, jaFormat));
            jb.textJustifier = new EastAsianJustifier("ja", "allButLast");
            var bad:int = 0, lines:int = 0, wide:int = 0;
            var prev:TextLine = null;
            while ((prev = jb.createTextLine(prev, width)) != null) {
                lines++;
                var first:String = ja.charAt(prev.textBlockBeginIndex);
                var last:String = ja.charAt(prev.textBlockBeginIndex + prev.rawTextLength - 1);
                if (closing.indexOf(first) >= 0 || last == "\u300C") bad++;
                if (prev.textWidth > width + 0.001) wide++;
            }
            trace("width " + width + ": lines " + lines + " kinsoku broken " + bad + " too wide " + wide + " " +
                  jb.textLineCreationResult);
        }
    }
}
}
