package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// Word boundaries (an apostrophe and a decimal point inside a word) and full
// case mapping: sharp s to SS, Turkic and Azeri dotted and dotless i.
public class WordsAndCase extends Sprite {
    public function WordsAndCase() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var b:TextBlock = new TextBlock(new TextElement("can't stop 3.14 x", f));
        b.createTextLine(null, 1000);
        var o:Array = [];
        for (var i:int = 0; i < 17; i = b.findNextWordBoundary(i)) o.push(i);
        trace("next words: " + o.join(" "));
        o = [];
        for (i = 16; i > 0; i = b.findPreviousWordBoundary(i)) o.push(i);
        trace("previous words: " + o.join(" "));
        for each (var c:Array in [["uppercase", "stra\u00dfe", "en"], ["uppercase", "i", "tr"], ["lowercase", "I", "tr"], ["lowercase", "I", "en"], ["uppercase", "i", "az"]]) {
            var ef:ElementFormat = f.clone(); ef.typographicCase = c[0]; ef.locale = c[2];
            b = new TextBlock(new TextElement(c[1], ef));
            var l:TextLine = b.createTextLine(null, 1000);
            var x:XML = new XML(l.dump());
            var g:Array = []; for each (var e:XML in x..glyph) g.push(e.@gid);
            trace(c.join(" ") + ": atoms " + l.atomCount + " glyphs " + g.join(","));
        }
    }
}
}
