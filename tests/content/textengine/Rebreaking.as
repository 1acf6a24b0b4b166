package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Re-breaking from the changed line: an edit of the content leaves the lines
// before the one holding it valid and the same objects; line creation in the
// middle of the list replaces lines up to the one holding its end and makes
// the following lines valid again when the break did not move; script-set
// validity and the block's settings reach firstInvalidLine.
public class Rebreaking extends Sprite {
    private static const TEXT:String = "alpha bravo charlie delta echo foxtrot golf hotel india juliet " +
        "kilo lima mike november oscar papa quebec romeo sierra tango uniform victor whiskey xray";

    private static function format():ElementFormat {
        return new ElementFormat(new FontDescription("DejaVu Sans"), 16);
    }
    private static function all(b:TextBlock, width:Number):Array {
        var out:Array = [];
        for (var l:TextLine = b.createTextLine(null, width); l != null; l = b.createTextLine(l, width)) out.push(l);
        return out;
    }
    private static function states(b:TextBlock):String {
        var out:Array = [];
        for (var l:TextLine = b.firstLine; l != null; l = l.nextLine) out.push(l.validity.charAt(0));
        return out.join("");
    }
    private static function indexOf(lines:Array, l:TextLine):int { return lines.indexOf(l); }
    private static function text(b:TextBlock):String {
        var s:String = "";
        for (var l:TextLine = b.firstLine; l != null && l.validity == "valid"; l = l.nextLine)
            s += b.content.rawText.substr(l.textBlockBeginIndex, l.rawTextLength);
        return s;
    }
    // Lines again after the last valid one, the way an editor does it.
    private static function rebreak(b:TextBlock, width:Number):int {
        var bad:TextLine = b.firstInvalidLine;
        if (bad == null) return 0;
        var l:TextLine = bad.previousLine;
        b.releaseLines(bad, b.lastLine);
        var made:int = 0;
        while ((l = b.createTextLine(l, width)) != null) made++;
        return made;
    }

    public function Rebreaking() {
        // An edit in the middle of one text element.
        var e:TextElement = new TextElement(TEXT, format());
        var b:TextBlock = new TextBlock(e);
        var lines:Array = all(b, 150);
        var at:int = TEXT.indexOf("november");
        var k:int = lines.indexOf(b.getTextLineAtCharIndex(at));
        trace("lines " + lines.length + " edited line " + k + " states " + states(b));
        e.replaceText(at, at + 8, "nov");
        trace("after edit: " + states(b) + " firstInvalid " + indexOf(lines, b.firstInvalidLine) +
              " result " + b.textLineCreationResult);
        var kept:Boolean = true;
        for (var i:int = 0; i < k - 1; i++) kept = kept && lines[i].validity == "valid" && lines[i].textBlock == b;
        trace("kept before " + (k - 1) + ": " + kept + " dump lines " + (b.dump().split("<line ").length - 1));
        var made:int = rebreak(b, 150);
        trace("made " + made + " states " + states(b) + " text ok " + (text(b) == e.rawText) +
              " same first lines " + (b.firstLine == lines[0] && lines[k - 2].nextLine != lines[k - 1]));
        // Without releasing first: the old lines stay in the list until a new
        // line ends where one of them began.
        e.text = TEXT;
        lines = all(b, 150);
        e.replaceText(at, at + 8, "NOVEMBER");
        var prev:TextLine = b.firstInvalidLine.previousLine;
        var n:TextLine = b.createTextLine(prev, 150);
        trace("one line after edit: " + states(b) + " replaced line left " + (lines[k - 1].textBlock == null) +
              " next is old " + indexOf(lines, n.nextLine));

        // A format change of one element of a group: only its lines and the
        // one before.
        var parts:Vector.<ContentElement> = new Vector.<ContentElement>();
        var words:Array = TEXT.split(" ");
        for (i = 0; i < words.length; i++) parts.push(new TextElement(words[i] + " ", format()));
        var g:GroupElement = new GroupElement(parts);
        b = new TextBlock(g);
        lines = all(b, 150);
        var bigger:ElementFormat = format().clone();
        bigger.fontSize = 30;
        parts[14].elementFormat = bigger;
        k = lines.indexOf(b.getTextLineAtCharIndex(parts[14].textBlockBeginIndex));
        trace("group format: line " + k + " states " + states(b) + " firstInvalid " + indexOf(lines, b.firstInvalidLine));
        made = rebreak(b, 150);
        trace("group rebreak: made " + made + " " + states(b) + " text ok " + (text(b) == g.rawText));
        // Elements replaced in the group: from the line holding them.
        g.replaceElements(20, 21, Vector.<ContentElement>([new TextElement("T ", format())]));
        trace("group replace: " + states(b) + " first invalid holds " +
              (b.firstInvalidLine.nextLine.textBlockBeginIndex <= g.getElementAt(20).textBlockBeginIndex));
        rebreak(b, 150);

        // Line creation in the middle of a valid list.
        e = new TextElement(TEXT, format());
        b = new TextBlock(e);
        lines = all(b, 150);
        var same:TextLine = b.createTextLine(lines[2], 150);
        trace("same width: " + states(b) + " next " + indexOf(lines, same.nextLine) + " old " +
              lines[3].validity + " " + (lines[3].textBlock == null) + " count " + count(b));
        var wide:TextLine = b.createTextLine(lines[1], 200);
        trace("wider: " + states(b) + " ends " + (wide.textBlockBeginIndex + wide.rawTextLength) + " next begins " +
              wide.nextLine.textBlockBeginIndex + "+" + wide.nextLine.rawTextLength + " next is the same-width line " +
              (wide.nextLine == same) + " firstInvalid is next " +
              (b.firstInvalidLine == wide.nextLine) + " lengths add up " + addsUp(b));
        // From the start with the old width again: the list is whole again
        // when the new line ends where an old one began.
        lines = all(b, 150);
        var first:TextLine = b.createTextLine(null, 150);
        trace("first again: " + states(b) + " next " + indexOf(lines, first.nextLine));

        // Validity set by script and by the block's settings.
        lines = all(b, 150);
        lines[3].validity = "invalid";
        trace("script invalid: firstInvalid " + indexOf(lines, b.firstInvalidLine) + " " + states(b));
        lines[3].validity = "static";
        trace("static: textBlock " + b.firstInvalidLine.textBlock + " firstInvalid " + indexOf(lines, b.firstInvalidLine));
        b.bidiLevel = 0;
        trace("static after a change: " + lines[3].validity + " " + states(b));
        lines = all(b, 150);
        b.baselineZero = "ascent";
        b.baselineFontSize = 20;
        b.applyNonLinearFontScaling = false;
        trace("baseline settings: " + states(b) + " firstInvalid " + b.firstInvalidLine);
        b.bidiLevel = 1;
        trace("bidiLevel: " + states(b) + " firstInvalid " + indexOf(lines, b.firstInvalidLine) +
              " result " + b.textLineCreationResult);
        b.bidiLevel = 0;
        lines = all(b, 150);
        lines[4].validity = "invalid";
        try {
            b.createTextLine(lines[4], 150);
        } catch (err:Error) {
            trace("after an invalid line: " + err.errorID);
        }
        b.releaseLines(lines[4], b.lastLine);
        try {
            b.releaseLines(lines[5], lines[5]);
        } catch (err2:Error) {
            trace("release a released line: " + err2.errorID);
        }

        // A change past the lines made so far touches none of them.
        parts = Vector.<ContentElement>([new TextElement(TEXT, format()), new TextElement(" tail", format())]);
        b = new TextBlock(new GroupElement(parts));
        var one:TextLine = b.createTextLine(null, 150);
        TextElement(parts[1]).text = " end";
        trace("edit past the lines: " + states(b) + " " + one.rawTextLength + " result " + b.textLineCreationResult);
        TextElement(parts[0]).replaceText(0, 5, "ALPHA");
        trace("edit in the first line: " + states(b));
    }
    private static function count(b:TextBlock):int {
        var n:int = 0;
        for (var l:TextLine = b.firstLine; l != null; l = l.nextLine) n++;
        return n;
    }
    private static function addsUp(b:TextBlock):Boolean {
        var sum:int = 0;
        for (var l:TextLine = b.firstLine; l != null; l = l.nextLine) sum += l.rawTextLength;
        return sum == b.content.rawText.length;
    }
}
}
