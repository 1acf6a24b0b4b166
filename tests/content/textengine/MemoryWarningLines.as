// qel: --frames 12 --input @DIR@/MemoryWarningLines.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.engine.*;

// A memory warning lets the system fonts' table data go while lines are
// shown: lines made after it, and the atoms of lines made before it, are
// what they were (the tables are read again when next used).
public class MemoryWarningLines extends Sprite {
    private var shown:TextLine;
    private var before:String;

    private function describe(l:TextLine):String {
        var s:String = l.rawTextLength + " " + l.width.toFixed(3) + " " + l.ascent.toFixed(3) + " " +
                       l.descent.toFixed(3);
        for (var i:int = 0; i < l.atomCount; i += 7) s += " " + l.getAtomBounds(i).x.toFixed(3);
        return s;
    }

    private function make():TextLine {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 24);
        var b:TextBlock = new TextBlock(new TextElement("Office waffles, efficient AVATAR To. fluffy", f));
        return b.createTextLine(null, 2000);
    }

    public function MemoryWarningLines() {
        shown = make();
        shown.y = 50;
        addChild(shown);
        before = describe(shown);
        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function(e:Event):void {
            if (++frames != 10) return;
            trace("made after the warning: " + (describe(make()) == before));
            trace("shown line asked again: " + (describe(shown) == before));
        });
    }
}
}
