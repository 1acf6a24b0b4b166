package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// Graphic elements without a graphic add nothing to the paragraph, wherever
// they stand: next to a line's break, after the last break, alone in a
// turned element or group, or in a line turned as a whole. Each block is
// laid out beside the same content without them: the lines break at the
// same places and have the same widths and atoms, while the lines still
// cover the whole rawText (the missing character goes with the line before
// it) and no atom holds its index.
public class NullGraphicBreaks extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

    // Content from a pattern: "|" a graphic without a graphic, "(...)" a
    // group turned a quarter, "{|}" such a graphic turned a quarter itself.
    private static function build(p:String, nulls:Boolean):GroupElement {
        var stack:Array = [new Vector.<ContentElement>()];
        var text:String = "";
        function flush():void {
            if (text.length) stack[stack.length - 1].push(new TextElement(text, F));
            text = "";
        }
        for (var i:int = 0; i < p.length; i++) {
            var c:String = p.charAt(i);
            if (c == "|" || c == "(" || c == ")" || c == "{") flush();
            if (c == "|") {
                if (nulls) stack[stack.length - 1].push(new GraphicElement(null, 15, 15, F));
            } else if (c == "{") {
                var g:GraphicElement = new GraphicElement(null, 15, 15, F);
                g.textRotation = "rotate90";
                if (nulls) stack[stack.length - 1].push(g);
                i += 2;
            } else if (c == "(") {
                stack.push(new Vector.<ContentElement>());
            } else if (c == ")") {
                var inner:GroupElement = new GroupElement(stack.pop(), F);
                inner.textRotation = "rotate90";
                stack[stack.length - 1].push(inner);
            } else {
                text += c;
            }
        }
        flush();
        return new GroupElement(stack[0], F);
    }

    private static function lines(b:TextBlock, width:Number):Array {
        var out:Array = [];
        for (var l:TextLine = b.createTextLine(null, width); l; l = b.createTextLine(l, width)) out.push(l);
        return out;
    }

    private static function show(p:String, width:Number, lineRotation:String = "rotate0"):void {
        var withNulls:TextBlock = new TextBlock(build(p, true)), without:TextBlock = new TextBlock(build(p, false));
        withNulls.lineRotation = without.lineRotation = lineRotation;
        var a:Array = lines(withNulls, width), b:Array = lines(without, width);
        var raw:String = withNulls.content.rawText;
        var spans:Array = [], same:Boolean = a.length == b.length, next:int = 0, free:Array = [];
        for (var i:int = 0; i < a.length; i++) {
            var l:TextLine = a[i];
            spans.push(l.textBlockBeginIndex + "+" + l.rawTextLength);
            if (l.textBlockBeginIndex != next) same = false;
            next = l.textBlockBeginIndex + l.rawTextLength;
            if (same) {
                var m:TextLine = b[i];
                same = l.textWidth == m.textWidth && l.atomCount == m.atomCount && l.ascent == m.ascent &&
                       l.descent == m.descent && l.numChildren == 0;
                var x:XML = new XML(l.dump()), y:XML = new XML(m.dump());
                same = same && x..glyph.length() == y..glyph.length() && x..graphic.length() == 0 &&
                       x..embeddedRun.length() == y..embeddedRun.length();
            }
            for (var c:int = l.textBlockBeginIndex; c < next; c++)
                if (raw.charCodeAt(c) == 0xFDEF && l.getAtomIndexAtCharIndex(c) != -1) same = false;
        }
        trace(p + " at " + width + (lineRotation == "rotate0" ? "" : " " + lineRotation) + ": " + spans.join(" ") +
              " of " + raw.length + ", " + withNulls.textLineCreationResult + ", " +
              (same && next == raw.length ? "as without them" : "DIFFERENT"));
    }

    public function NullGraphicBreaks() {
        show("aaaa |bbbb", 60);
        show("aaaa| bbbb", 60);
        show("aaaa |bbbb|", 60);
        show("aaaa bbbb |", 60);
        show("|aaaa bbbb", 60);
        show("aaaaaa|bbbbbb", 60);
        show("aa||aa bb|||bb", 60);
        show("ab{|}cd", 400);
        show("ab(|)cd", 400);
        show("ab(|xy|)cd", 400);
        show("a(|(|))|", 400);
        show("aaaa |bbbb", 60, "rotate90");
    }
}
}
