package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// The block's list of lines: creation after a line, recreation of a line,
// release of a range, the line at a character, the block's dump and the
// invalidation that a change of the content brings.
public class LineList extends Sprite {
    private static function list(b:TextBlock):String {
        var out:Array = [];
        for (var l:TextLine = b.firstLine; l != null; l = l.nextLine)
            out.push(l.textBlockBeginIndex + "+" + l.rawTextLength + ":" + l.validity);
        return out.join(" ");
    }

    public function LineList() {
        var format:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var element:TextElement = new TextElement("one two three four five six seven", format);
        var b:TextBlock = new TextBlock(element);
        var l1:TextLine = b.createTextLine(null, 120);
        var l2:TextLine = b.createTextLine(l1, 120);
        var l3:TextLine = b.createTextLine(l2, 120);
        trace("three: " + list(b) + " prev " + (l3.previousLine == l2) + " next " + (l1.nextLine == l2));
        trace("at 9: " + (b.getTextLineAtCharIndex(9) == l2) + " at 32: " + (b.getTextLineAtCharIndex(32) == b.lastLine));
        var r2:TextLine = b.recreateTextLine(l2, l1, 200);
        trace("recreated: " + (r2 == l2) + " " + list(b) + " userData " + l2.userData);
        var block:String = b.dump();
        trace("dump lines " + (block.split("<line ").length - 1) + " starts " + (block.indexOf("<block>") > 0));
        element.text = "changed text";
        trace("after change: " + list(b) + " result " + b.textLineCreationResult + " firstInvalid " + (b.firstInvalidLine == b.firstLine));
        trace("dump after change: " + (b.dump().split("<line ").length - 1));
        var n1:TextLine = b.createTextLine(null, 1000);
        trace("new first: " + list(b) + " old line " + l1.validity + " " + (l1.textBlock == null));
        b.releaseLines(b.firstLine, b.lastLine);
        trace("released: " + list(b) + " " + b.firstLine + " " + n1.validity);
    }
}
}
