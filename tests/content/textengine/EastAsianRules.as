package {
import tevix.display.Sprite;
import tevix.text.engine.*;
// East Asian rule set: deferred ideographic spaces, half-width brackets and
// periods with their pair spacing, and the three kinsoku styles on a line that
// can or cannot be pushed in.
public class EastAsianRules extends Sprite {
    private static function atoms(line:TextLine):String {
        var o:Array = [];
        for (var i:int = 0; i < line.atomCount; i++) {
            var r:* = line.getAtomBounds(i);
            o.push(line.getAtomTextBlockBeginIndex(i) + "@" + r.x.toFixed(1) + "+" + r.width.toFixed(1));
        }
        return o.join(" ");
    }
    private static function lines(b:TextBlock, w:Number):String {
        var o:Array = [];
        var l:TextLine = b.createTextLine(null, w);
        while (l) { o.push(l.textBlockBeginIndex + "+" + l.rawTextLength + "/" + l.textWidth.toFixed(2) + " [" + atoms(l) + "]"); l = b.createTextLine(l, w); }
        return o.join(" | ");
    }
    public function EastAsianRules() {
        var f:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 20);
        var j:EastAsianJustifier;
        for each (var compose:Boolean in [false, true]) {
            var b:TextBlock = new TextBlock(new TextElement("\u6f22\u3000\u6f22\u3000", f));
            j = new EastAsianJustifier("ja", "unjustified"); j.composeTrailingIdeographicSpaces = compose; b.textJustifier = j;
            trace("ideo space compose " + compose + ": " + lines(b, 30));
        }
        b = new TextBlock(new TextElement("\u6f22\u300c\u6f22\u300d\u6f22", f)); b.textJustifier = new EastAsianJustifier("ja", "unjustified");
        trace("brackets: " + lines(b, 300));
        b = new TextBlock(new TextElement("\u6f22\u3002\u300c\u6f22", f)); b.textJustifier = new EastAsianJustifier("ja", "unjustified");
        trace("period bracket: " + lines(b, 300));
        for each (var c:String in ["\u6f22\u6f22\u6f22\u6f22\u3002\u6f22\u6f22", "\u6f22\u300c\u6f22\u6f22\u3002\u6f22"]) for each (var st:String in ["pushInKinsoku", "pushOutOnly", "prioritizeLeastAdjustment"]) {
            b = new TextBlock(new TextElement(c, f));
            j = new EastAsianJustifier("ja", "allButLast"); j.justificationStyle = st; b.textJustifier = j;
            trace(st + ": " + lines(b, 85));
        }
    }
}
}
