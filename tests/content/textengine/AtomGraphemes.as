package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Atom boundaries follow the grapheme classes: Hangul jamo join into
// syllables, CR, LF and controls always break (a mark after a tab stands
// alone), a prepended character joins what follows, a virama joins the
// next consonant of its script; a line ends after its CR LF or LF. The
// starts were checked against an
// independent grapheme break iterator.
public class AtomGraphemes extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);

    private static function starts(name:String, text:String):void {
        var l:TextLine = new TextBlock(new TextElement(text, F)).createTextLine(null, 1000);
        var s:Array = [];
        for (var i:int = 0; i < l.atomCount; i++) s.push(l.getAtomTextBlockBeginIndex(i));
        var c:Array = [];
        for (var k:int = 0; k < text.length; k++) c.push(l.getAtomIndexAtCharIndex(k));
        trace(name + ": " + l.atomCount + " atoms at " + s.join(",") + "; chars in " + c.join(","));
    }

    public function AtomGraphemes() {
        starts("Hangul L V T L", "\u1100\u1161\u11A8\u1100");
        starts("Hangul LV T", "\uAC00\u11A8");
        starts("Hangul LVT V", "\uAC01\u1161");
        starts("Hangul L L V", "\u1100\u1100\u1161");
        starts("tab acute", "a\t\u0301b");
        starts("CR LF", "a\r\nb");
        starts("LF CR", "a\n\rb");
        starts("prepend digit", "\u06001");
        starts("prepend letter", "\u0600\u0628");
        starts("KA VIRAMA SSA", "\u0915\u094D\u0937");
        starts("KA VOWEL SIGN I", "\u0915\u093F");
        starts("ZWJ", "a\u200Db");
        starts("variation selector", "\u2764\uFE0F!");
        starts("Thai SARA AM", "\u0E01\u0E33");
        starts("zero width space", "a\u200Bb");
    }
}
}
