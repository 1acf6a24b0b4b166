package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Clusters the script shapers build before the font's features: Tibetan
// vowel signs split into their parts and the marks of a cluster put in the
// order the fonts expect, whatever order they were typed in; CR LF as one
// atom. Font size 1000 for Noto Serif Tibetan (1000 units per em).
public class ScriptClusters extends Sprite {
    private static function glyphs(line:TextLine):String {
        var out:Array = [];
        var re:RegExp = /gid='(\d+)'[^>]* x='([-\d.]+)'/g;
        var m:Object;
        var d:String = line.dump();
        while ((m = re.exec(d)) != null) out.push(m[1] + "@" + Math.round(Number(m[2])));
        return out.join(" ");
    }

    private static function block(text:String, font:String):TextBlock {
        return new TextBlock(new TextElement(text, new ElementFormat(new FontDescription(font), 1000)));
    }

    public function ScriptClusters() {
        var tibetan:Array = [
            ["KA AA I", "\u0F40\u0F71\u0F72"],
            ["KA I AA", "\u0F40\u0F72\u0F71"],
            ["KA II (U+0F73)", "\u0F40\u0F73"],
            ["KA AA REVERSED I (U+0F81)", "\u0F40\u0F81"],
            ["KA E subjoined YA", "\u0F40\u0F7A\u0FB1"],
            ["KA subjoined YA E", "\u0F40\u0FB1\u0F7A"]];
        for each (var c:Array in tibetan) {
            var line:TextLine = block(c[1], "Noto Serif Tibetan").createTextLine(null, 100000);
            trace(c[0] + ": " + line.atomCount + " atom | " + glyphs(line));
        }
        var b:TextBlock = block("a\r\nb", "Noto Sans");
        var first:TextLine = b.createTextLine(null, 100000);
        var second:TextLine = b.createTextLine(first, 100000);
        var widths:Array = [];
        for (var i:int = 0; i < first.atomCount; i++) widths.push(first.getAtomBounds(i).width);
        trace("CR LF: first line " + first.rawTextLength + " characters, " + first.atomCount + " atoms, widths " +
              widths.join(" ") + "; second line from " + second.textBlockBeginIndex +
              "; next atom after 1: " + b.findNextAtomBoundary(1) + ", previous before 3: " + b.findPreviousAtomBoundary(3));
        // A ligature glyph gives its line one atom per component ("ffi" in
        // "office": six atoms), and the caret stops between them; a conjunct
        // and a surrogate pair do not split.
        var cases:Array = [["office", "DejaVu Sans"], ["\u0644\u0627", "Noto Naskh Arabic"],
                           ["\u0915\u094D\u0937\u093F", "Noto Sans Devanagari"], ["a\uD835\uDC00b", "Noto Sans Math"]];
        for each (var t:Array in cases) {
            var lb:TextBlock = block(t[0], t[1]);
            var l:TextLine = lb.createTextLine(null, 100000);
            var next:Array = [], prev:Array = [];
            for (i = 0; i < t[0].length; i++) next.push(lb.findNextAtomBoundary(i));
            for (i = 1; i < t[0].length; i++) prev.push(lb.findPreviousAtomBoundary(i));
            trace(t[1] + ": " + l.atomCount + " atoms, next " + next.join(",") + ", previous " + prev.join(","));
        }
    }
}
}
