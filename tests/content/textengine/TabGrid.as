package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Tabs stop at the block's tab stops, and past the last of them (or
// without any) every 48 pixels counted from the block's origin: a line
// made with lineOffset 10 has its first default stop 38 pixels in, one
// with -10 at 10 pixels, and each line of a block takes its own offset.
// The grid goes on over the whole width of the line. Each case traces the
// x of the glyph after the tab.
public class TabGrid extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans Mono"), 20);

    private static function afterTab(l:TextLine, glyph:int = 1):String {
        var x:XML = new XML(l.dump());
        return Number(x..glyph[glyph].@x).toFixed(3);
    }

    public function TabGrid() {
        trace("tab first, offset 0: " + afterTab(new TextBlock(new TextElement("\tb", F)).createTextLine(null, 500, 0), 0));
        trace("tab first, offset 10: " + afterTab(new TextBlock(new TextElement("\tb", F)).createTextLine(null, 500, 10), 0));
        trace("tab first, offset -10: " + afterTab(new TextBlock(new TextElement("\tb", F)).createTextLine(null, 500, -10), 0));
        trace("tab first, offset 100: " + afterTab(new TextBlock(new TextElement("\tb", F)).createTextLine(null, 500, 100), 0));
        var b:TextBlock = new TextBlock(new TextElement("a\tb a\tb a\tb", F));
        var l1:TextLine = b.createTextLine(null, 70, 0);
        var l2:TextLine = b.createTextLine(l1, 70, 10);
        var l3:TextLine = b.createTextLine(l2, 70, 20);
        trace("lines at offsets 0, 10, 20: " + afterTab(l1) + " " + afterTab(l2) + " " + afterTab(l3));
        b = new TextBlock(new TextElement("a\tb\tc", F), new <TabStop>[new TabStop("start", 30)]);
        var l:TextLine = b.createTextLine(null, 500);
        trace("stop at 30, then the grid: " + afterTab(l) + " " + afterTab(l, 2) + " length " + l.rawTextLength);
        b = new TextBlock(new TextElement("a\tb", F), new <TabStop>[new TabStop("start", 30)]);
        trace("stop behind the line's start: " + afterTab(b.createTextLine(null, 500, 40)));
        var s:String = "x";
        for (var i:int = 0; i < 150; i++) s += "\t";
        b = new TextBlock(new TextElement(s + "y", F));
        l = b.createTextLine(null, 100000);
        trace("150 tabs: y at " + afterTab(l) + " length " + l.rawTextLength + " width " + l.textWidth.toFixed(3));
        b = new TextBlock(new TextElement("a\tbc\tde", F), new <TabStop>[new TabStop("center", 100),
                                                                       new TabStop("end", 200)]);
        l = b.createTextLine(null, 500, 10);
        trace("center at 100, end at 200: " + afterTab(l, 1) + " " + afterTab(l, 3));
    }
}
}
