// sanitize: skip
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A long paragraph of characters no font has, with the machine's own font
// configuration: each character walks its fallback chain, whose families
// mostly are not installed; the lines are made well within the script time
// limit.
public class FallbackLongParagraph extends Sprite {
    public function FallbackLongParagraph() {
        var s:String = "";
        for (var i:int = 0; i < 6000; i++) s += i % 7 == 6 ? " " : "\u2E9A";
        var f:ElementFormat = new ElementFormat(new FontDescription("No Such Family"), 12);
        f.locale = "ja";
        var b:TextBlock = new TextBlock(new TextElement(s, f));
        var lines:int = 0;
        var chars:int = 0;
        for (var l:TextLine = b.createTextLine(null, 300); l != null; l = b.createTextLine(l, 300)) {
            lines++;
            chars += l.rawTextLength;
        }
        trace(b.textLineCreationResult + ", all characters laid out: " + (chars == s.length) + ", several lines: " +
              (lines > 10));
    }
}
}
