package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A line broken at a soft hyphen inside a word shows a hyphen in its place,
// counted in the line's width; a soft hyphen at a word's first or last
// character never does; a hyphen that would not fit moves the break back;
// breaking the text again at another width drops the hyphen.
public class SoftHyphens extends Sprite {
    private static function gids(line:TextLine):String {
        var o:Array = [];
        var re:RegExp = / gid='(\d+)'[^>]* x='([-\d.]+)'/g;
        var d:String = line.dump();
        var m:Object;
        while ((m = re.exec(d)) != null) o.push(m[1] + "@" + Number(m[2]).toFixed(2));
        return o.join(" ");
    }

    private static function atoms(line:TextLine):String {
        var o:Array = [];
        for (var i:int = 0; i < line.atomCount; i++) {
            var r:* = line.getAtomBounds(i);
            o.push(line.getAtomTextBlockBeginIndex(i) + "@" + r.x.toFixed(2) + "+" + r.width.toFixed(2));
        }
        return o.join(", ");
    }

    private static function lines(b:TextBlock, width:Number):String {
        var o:Array = [];
        var l:TextLine = b.createTextLine(null, width);
        while (l) {
            var t:String = b.content.rawText.substr(l.textBlockBeginIndex, l.rawTextLength);
            o.push("[" + escape(t) + "] " + l.textWidth.toFixed(2));
            l = b.createTextLine(l, width);
        }
        return o.join(" | ");
    }

    private static function escape(s:String):String {
        return s.split("\u00AD").join("~");
    }

    public function SoftHyphens() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var cases:Array = [
            ["inside", "aaaa bbbb\u00ADcccc dd", 130],
            ["hyphen does not fit", "aaaa bbbb\u00ADcccc dd", 110],
            ["last character", "aaaa bbbb\u00AD cccc", 110],
            ["first character", "aaaa \u00ADbbbbcccc", 80],
            ["two", "aaaa bb\u00ADbb\u00ADcccc", 100],
            ["all fits", "aaaa bbbb\u00ADcccc", 500],
            ["then emergency", "bbbb\u00ADcccccccccccc", 80]];
        for each (var c:Array in cases) {
            var b:TextBlock = new TextBlock(new TextElement(c[1], f));
            trace(c[0] + ": " + lines(b, c[2]));
        }
        var b2:TextBlock = new TextBlock(new TextElement("aaaa bbbb\u00ADcccc dd", f));
        var first:TextLine = b2.createTextLine(null, 130);
        trace("glyphs: " + gids(first));
        trace("atoms: " + atoms(first));
        trace("text width " + first.textWidth.toFixed(2));
        // Broken again from the same start: the hyphen goes with the old break.
        var again:TextLine = b2.recreateTextLine(first, null, 500);
        trace("again at 500: " + escape(b2.content.rawText.substr(again.textBlockBeginIndex, again.rawTextLength)) +
              " " + again.textWidth.toFixed(2) + " glyphs " + gids(again));
        var back:TextLine = b2.recreateTextLine(again, null, 130);
        trace("back at 130: " + gids(back) + " " + back.textWidth.toFixed(2));
        var j:TextBlock = new TextBlock(new TextElement("aaaa bbbb\u00ADcccc dd", f));
        j.textJustifier = new SpaceJustifier("en", LineJustification.ALL_BUT_LAST);
        trace("justified: " + lines(j, 130));
        // The hyphen takes the soft hyphen's own format.
        var red:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20, 0xFF0000);
        var mixed:Vector.<ContentElement> = new Vector.<ContentElement>();
        mixed.push(new TextElement("aaaa bbbb", f), new TextElement("\u00ADcccc dd", red));
        var ml:TextLine = new TextBlock(new GroupElement(mixed)).createTextLine(null, 130);
        var colours:Array = [];
        for each (var g:XML in new XML(ml.dump())..glyph) colours.push(g.@gid + g.@color);
        trace("other element: " + colours.join(" ") + " " + ml.textWidth.toFixed(2));
        var h:TextBlock = new TextBlock(new TextElement("\u05D0\u05D1\u05D2 \u05D3\u05D4\u00AD\u05D5\u05D6 \u05D7", f));
        h.bidiLevel = 1;
        var hl:TextLine = h.createTextLine(null, 75);
        trace("hebrew: " + gids(hl) + " / " + atoms(hl));
    }
}
}
