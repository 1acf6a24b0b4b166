package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.text.engine.*;

// An element format's breakOpportunity sets where lines may end: "auto"
// by the line-break rules, "none" nowhere inside the element, "any" before
// every character, "all" before every character, each on a line of its
// own. The character where two elements meet takes the break of their
// nearest group when it has a format, else the previous element's. Each
// case traces the text of its lines. A line's dump lists its inline
// graphics among its glyphs with the child that holds them.
public class BreakOpportunity extends Sprite {
    private static const MONO:FontDescription = new FontDescription("DejaVu Sans Mono");

    private static function fmt(brk:String):ElementFormat {
        var f:ElementFormat = new ElementFormat(MONO.clone(), 20);
        f.breakOpportunity = brk;
        return f;
    }
    private static function group(format:ElementFormat, ...parts):GroupElement {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var p:ContentElement in parts) v.push(p);
        return new GroupElement(v, format);
    }
    private static function lines(content:ContentElement, chars:Number):String {
        var b:TextBlock = new TextBlock(content);
        // A character of the font at 20 pixels is 12.04 pixels wide.
        var width:Number = chars * 12.04 + 1;
        var out:Array = [];
        for (var l:TextLine = b.createTextLine(null, width); l != null; l = b.createTextLine(l, width))
            out.push(content.rawText.substr(l.textBlockBeginIndex, l.rawTextLength).split("\u2028").join("<LS>"));
        return out.join("|") + " (" + b.textLineCreationResult + ")";
    }

    public function BreakOpportunity() {
        for each (var brk:String in ["auto", "none", "any", "all"])
            trace(brk + ": " + lines(new TextElement("one two three", fmt(brk)), 9));
        trace("auto mandatory: " + lines(new TextElement("ab\u2028cd", fmt("auto")), 9));
        trace("none mandatory: " + lines(new TextElement("ab\u2028cd", fmt("none")), 9));
        // Two "any" elements meet: their group's "none" keeps them together
        // there; a group without a format leaves it to the first's "any".
        trace("any in none: " + lines(group(fmt("none"), new TextElement("aaaa", fmt("any")),
                                            new TextElement("bbbb", fmt("any"))), 4.5));
        trace("any in plain group: " + lines(group(null, new TextElement("aaaa", fmt("any")),
                                                   new TextElement("bbbb", fmt("any"))), 4.5));
        // The nearest group around both decides, not the one around each.
        trace("nested: " + lines(group(fmt("any"), group(fmt("none"), new TextElement("aaaa", fmt("none"))),
                                       new TextElement("bbbb", fmt("none"))), 4.5));
        // After a "none" element the next one's first character takes "none".
        trace("after none: " + lines(group(null, new TextElement("aa ", fmt("none")), new TextElement("bb", fmt("auto"))), 4));

        // Inline graphics in the dump: where they stand among the glyphs,
        // the child index of their holder, their pen and their rotation.
        var box:Shape = new Shape();
        box.graphics.beginFill(0xFF0000);
        box.graphics.drawRect(0, 0, 10, 30);
        var f:ElementFormat = fmt("auto");
        var b:TextBlock = new TextBlock(group(f, new TextElement("ab", f), new GraphicElement(box, 10, 30, f),
                                              new GraphicElement(null, 7, 7, f), new TextElement("c", f),
                                              new GraphicElement(new Shape(), 5, 5, f, null, "rotate90")));
        var line:TextLine = b.createTextLine(null, 500);
        var x:XML = new XML(line.dump());
        var order:Array = [];
        for each (var e:XML in x.child("elements").children()) {
            if (e.name() == "glyph") order.push("glyph " + e.@x);
            else order.push("graphic child " + e.@child + " at " + e.@x + " " + e.@y + " rotation " + e.@rotation);
        }
        trace("dump: " + order.join(", "));
        trace("children: " + line.numChildren + " first holds the box " + (line.getChildAt(0) == box.parent));
    }
}
}
