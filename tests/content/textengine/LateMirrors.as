package {
import tevix.display.Sprite;
import tevix.events.EventDispatcher;
import tevix.text.engine.*;

// A block looks for event mirrors when it prepares its paragraph: a mirror
// set on an element afterwards gives the lines made next no regions, until
// a change of the content prepares the paragraph again. Once a block has
// met a mirror it keeps making regions, for every element with a mirror at
// the time a line is made (one set late included), also after the mirrors
// are gone and the paragraph is prepared again (then there is none to make).
public class LateMirrors extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

    private static function regions(l:TextLine):String {
        if (l == null) return "no line";
        var text:String = l.textBlock.content.rawText.substr(l.textBlockBeginIndex, l.rawTextLength);
        if (l.mirrorRegions == null) return "[" + text + "] no regions";
        var s:Array = [];
        for each (var r:TextLineMirrorRegion in l.mirrorRegions)
            s.push(TextElement(r.element).text + "@" + r.bounds.x.toFixed(2) + "+" + r.bounds.width.toFixed(2));
        return "[" + text + "] " + s.join(" ");
    }

    public function LateMirrors() {
        var a:TextElement = new TextElement("one two ", F);
        var b:TextElement = new TextElement("three four five six", F);
        var block:TextBlock = new TextBlock(new GroupElement(new <ContentElement>[a, b]));
        var l1:TextLine = block.createTextLine(null, 150);
        trace("before: " + regions(l1));
        b.eventMirror = new EventDispatcher();
        var l2:TextLine = block.createTextLine(l1, 150);
        trace("set after preparation: " + regions(l2) + ", line 1 still " + l1.validity);
        // A change of the text prepares the paragraph again.
        a.text = "one two ";
        l1 = block.createTextLine(null, 150);
        l2 = block.createTextLine(l1, 150);
        trace("prepared again: " + regions(l1) + " | " + regions(l2));
        a.eventMirror = new EventDispatcher();
        l1 = block.createTextLine(null, 150);
        trace("a block with mirrors, one more set late: " + regions(l1));
        a.eventMirror = null;
        b.eventMirror = null;
        a.text = "one two ";
        l1 = block.createTextLine(null, 150);
        trace("mirrors gone: " + regions(l1));
    }
}
}
