package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Tab stops count from each line's start, which the lineOffset of its
// createTextLine call moves: lines of one block made at different offsets
// put their tabs where a fresh block at that offset does, with the
// block's stops and with the default grid of 48 pixels, which goes on
// however wide the line.
public class TabLineOffsets extends Sprite {
    public function TabLineOffsets() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        for each (var stops:Boolean in [false, true]) {
            var b:TextBlock = new TextBlock(new TextElement("a\tb\na\tb\na\tb\na\tb", f));
            if (stops) b.tabStops = new <TabStop>[new TabStop("start", 100), new TabStop("end", 160)];
            var p:TextLine = null, out:Array = [];
            for each (var off:Number in [0, 30, 60, 0]) {
                p = b.createTextLine(p, 300, off);
                out.push(off + ": " + p.getAtomBounds(2).x.toFixed(2));
            }
            trace((stops ? "stops" : "grid") + " " + out.join(", "));
        }
        // The grid goes on across a wide line, from a negative offset too.
        var row:String = "";
        for (var i:int = 0; i < 120; i++) row += "a\t";
        for each (var o:Number in [0, -20]) {
            var wide:TextLine = new TextBlock(new TextElement(row + "end", f)).createTextLine(null, 1000000, o);
            var e:* = wide.getAtomBounds(wide.atomCount - 1);
            trace("wide " + o + ": first tab to " + wide.getAtomBounds(2).x + ", hundred and first to " +
                  wide.getAtomBounds(202).x + ", end " + (e.x + e.width).toFixed(2) + " = width " + wide.textWidth.toFixed(2));
        }
    }
}
}
