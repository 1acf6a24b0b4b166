package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A decimal tab stands the first character of its token centred on the
// stop: the text before the token ends half that character before it, and
// what follows runs on from there. The token is looked for from the tab
// on; a token of two characters centres its first one; without the token
// the tab aligns the text's end on the stop, as an end tab does. In a
// monospaced font of 12.041 px: a token at 100 starts at 93.979.
public class DecimalTabs extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans Mono"), 20);

    public function DecimalTabs() {
        for each (var c:Array in [["a\t12.5x", "."], ["a\t12::5x", "::"], ["a\t125x", "."], ["a\t1.2.5", "."],
                                  ["a\t12ab5", "ab"], ["1.5\t12.25\t3.125", "."]]) {
            var b:TextBlock = new TextBlock(new TextElement(c[0], F),
                                            new <TabStop>[new TabStop("decimal", 100, c[1]), new TabStop("decimal", 250, c[1])]);
            var l:TextLine = b.createTextLine(null, 500);
            var x:XML = new XML(l.dump());
            var s:String = c[0].replace(/\t/g, "\\t") + " token " + c[1] + ":";
            for (var i:int = 0; i < x..glyph.length(); i++) s += " " + Number(x..glyph[i].@x).toFixed(3);
            trace(s + " | width " + l.textWidth.toFixed(3));
        }
    }
}
}
