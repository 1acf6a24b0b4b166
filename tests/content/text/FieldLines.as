package {
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFormat;

// A text field's line and character queries at their edges, image tags in
// application content, tab stops through the formats, and getImageReference.
public class FieldLines extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": error " + e.errorID);
        }
    }

    // The leading of a line whose format asks for -2 and for 3 pixels.
    internal static function leadings():String {
        var out:Array = [];
        for each (var px:int in [-2, 3]) {
            var t:TextField = new TextField();
            var format:TextFormat = new TextFormat();
            format.leading = px;
            t.defaultTextFormat = format;
            t.text = "ab";
            out.push(t.getLineMetrics(0).leading);
        }
        return out.join(" ");
    }

    public function FieldLines() {
        var f:TextField = new TextField();
        f.multiline = true;
        f.text = "ab\ncd\r\nef";
        trace("lines " + f.numLines + " length " + f.length + " text " + escape(f.text));
        for (var i:int = -1; i <= f.numLines; i++) {
            var line:int = i;
            attempt("line " + i + " text", function():* { return escape(f.getLineText(line)); });
            attempt("line " + i + " length", function():* { return f.getLineLength(line); });
            attempt("line " + i + " offset", function():* { return f.getLineOffset(line); });
        }
        var chars:Array = [-1, 0, 2, 3, f.length - 1, f.length, f.length + 1];
        for (var c:int = 0; c < chars.length; c++) {
            var at:int = chars[c];
            trace("char " + at + ": line " + f.getLineIndexOfChar(at) + " paragraph " + f.getFirstCharInParagraph(at) +
                  " length " + f.getParagraphLength(at));
        }
        var empty:TextField = new TextField();
        trace("empty field: lines " + empty.numLines + " line of 0 " + empty.getLineIndexOfChar(0) +
              " text of line 0 [" + empty.getLineText(0) + "]");

        // Character boxes: none for a line end (no width) or a line out of
        // view, above the first visible line or past the last one.
        var tall:TextField = new TextField();
        tall.multiline = true;
        tall.height = 40;
        tall.text = "l0\nl1\nl2\nl3\nl4\nl5\nl6";
        tall.scrollV = 3;
        var boxes:Array = [];
        for each (var b:int in [0, 2, 6, 7, 9, 12, 15])
            boxes.push(b + ":" + (tall.getCharBoundaries(b) != null));
        trace("boxes at scrollV " + tall.scrollV + " bottom " + tall.bottomScrollV + ": " + boxes.join(" "));

        trace("leading " + leadings());

        f.htmlText = "<p>x<img src='a.png' id='pic' width='20'>y</p>";
        trace("img in application text: " + escape(f.text) + " length " + f.length + " html has img " +
              (f.htmlText.indexOf("IMG") >= 0));
        attempt("getImageReference pic", function():* { return f.getImageReference("pic"); });
        attempt("getImageReference other", function():* { return f.getImageReference("other"); });
        attempt("getImageReference null", function():* { return f.getImageReference(null); });

        var fresh:TextField = new TextField();
        trace("fresh tabStops: default [" + fresh.defaultTextFormat.tabStops + "] whole " + fresh.getTextFormat().tabStops);
        var t:TextFormat = new TextFormat();
        t.tabStops = [10, 20.5, 21.5, "30", null];
        trace("format tabStops: " + t.tabStops);
        var copy:Array = t.tabStops;
        copy.push(99);
        trace("getter copies: " + t.tabStops);
        fresh.defaultTextFormat = t;
        trace("default tabStops: " + fresh.defaultTextFormat.tabStops);
        fresh.text = "a\tb";
        trace("typed text tabStops: " + fresh.getTextFormat().tabStops);
        fresh.htmlText = "<textformat tabstops='5,15'>a\tb</textformat>";
        trace("html tabStops: " + fresh.getTextFormat().tabStops + " first " + fresh.getTextFormat(0).tabStops);
        var none:TextFormat = new TextFormat();
        none.tabStops = [];
        fresh.setTextFormat(none);
        trace("emptied: [" + fresh.getTextFormat().tabStops + "] is array " + (fresh.getTextFormat().tabStops is Array));
        none.tabStops = null;
        trace("unset reads: " + none.tabStops);
        fresh.multiline = true;
        fresh.htmlText = "<textformat tabstops='7'><p>a</p></textformat><p>b</p>";
        trace("mixed paragraphs: " + fresh.getTextFormat().tabStops + " / " + fresh.getTextFormat(0, 1).tabStops);
    }
}
}
