package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A line broken at a soft hyphen (U+00AD) inside a word ends in a hyphen,
// measured with the line: when the hyphen does not fit there, the break
// goes elsewhere. A soft hyphen that does not end a line shows nothing,
// and one at a word's first or last character never hyphenates. Each case
// traces the text of its lines ("~" for the soft hyphen), the glyphs of
// the first line and its width.
public class SoftHyphen extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans Mono"), 20);
    // A character of the font at 20 pixels is 12.04 pixels wide; the hyphen
    // is glyph 16.
    private static function lines(text:String, chars:Number):String {
        var b:TextBlock = new TextBlock(new TextElement(text, F));
        var width:Number = chars * 12.04 + 1;
        var out:Array = [];
        var first:TextLine = b.createTextLine(null, width);
        for (var l:TextLine = first; l != null; l = b.createTextLine(l, width))
            out.push(text.substr(l.textBlockBeginIndex, l.rawTextLength).split("\u00AD").join("~"));
        var glyphs:Array = [];
        for each (var g:XML in new XML(first.dump())..glyph) glyphs.push(g.@gid);
        return out.join("|") + " (first line: glyphs " + glyphs.join(" ") + ", width " + first.textWidth.toFixed(2) + ")";
    }

    public function SoftHyphen() {
        trace("room for the hyphen: " + lines("extra\u00ADordinary", 7));
        trace("no room for it: " + lines("extra\u00ADordinary", 5.5));
        trace("not at the break: " + lines("extra\u00ADordinary", 20));
        trace("two, the second fits: " + lines("ab\u00ADcd\u00ADefgh", 6));
        trace("at a word's end: " + lines("abcd\u00AD efgh", 5.5));
        trace("at a word's start: " + lines("ab \u00ADcdefgh", 4));
        // A right-to-left word takes the hyphen at its left end, in place of
        // the soft hyphen's glyph.
        trace("right to left: " + lines("\u05D0\u05D1\u05D2\u00AD\u05D3\u05D4\u05D5", 4));
    }
}
}
