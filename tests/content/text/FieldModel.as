package {
import tevix.display.Sprite;
// The field model: a new field's one empty line, tab stops parsed from HTML
// with an empty and a damaged entry, deleting whole and emptied lines, and the
// empty last line after a final line end.
import tevix.text.*;
public class FieldModel extends Sprite {
    public function FieldModel() {
        var t:TextField = new TextField();
        trace("new: lines " + t.numLines + " length " + t.length + " maxScrollV " + t.maxScrollV + " scrollV " + t.scrollV + " text '" + t.text + "'");
        t.multiline = true;
        t.htmlText = '<textformat tabstops="10,,20x">a</textformat>';
        trace("tabstops: " + t.getTextFormat(0, 1).tabStops);
        t.text = "l1\rl2\rl3\rl4\rl5\rl6";
        trace("six: " + t.numLines);
        t.replaceText(3, 12, "");
        trace("deleted: " + t.numLines + " '" + t.text.split("\r").join("|") + "'");
        t.replaceText(3, 5, "");
        trace("emptied line: " + t.numLines + " '" + t.text.split("\r").join("|") + "'");
        t.text = "ab\r";
        trace("trailing cr: " + t.numLines + " last line '" + t.getLineText(t.numLines - 1) + "' offset " + t.getLineOffset(t.numLines - 1));
    }
}
}
