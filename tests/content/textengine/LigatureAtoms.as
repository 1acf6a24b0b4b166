package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// A ligature keeps its atom stops (ffi splits evenly in three), a zero-width
// non-joiner refuses the ligature across it, an em space is one em and a
// zero-width space an atom of no width.
public class LigatureAtoms extends Sprite {
    public function LigatureAtoms() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        for each (var t:String in ["office", "of\u200cfice", "a\u2003b", "a\u200bb"]) {
            var b:TextBlock = new TextBlock(new TextElement(t, f));
            var l:TextLine = b.createTextLine(null, 1000);
            var x:XML = new XML(l.dump());
            var g:Array = []; for each (var e:XML in x..glyph) g.push(e.@gid + "@" + Number(e.@x).toFixed(2));
            var a:Array = []; for (var i:int = 0; i < l.atomCount; i++) a.push(l.getAtomTextBlockBeginIndex(i) + "@" + l.getAtomBounds(i).x.toFixed(2) + "+" + l.getAtomBounds(i).width.toFixed(2));
            var n:Array = []; for (i = 0; i < t.length; i = b.findNextAtomBoundary(i)) n.push(i);
            trace(escape(t) + ": glyphs " + g.join(" ") + " | atoms " + a.join(" ") + " | next " + n.join(","));
        }
    }
}
}
