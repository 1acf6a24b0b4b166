package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// A format of font size 0 sets its text at 12 pixels: its glyphs, its
// tracking (in ems of that size) and the line's baselines. The format
// itself keeps 0, and its font metrics are those of size 0. DejaVu Sans
// (2048 units per em): "a" advances 1255 units, typographic ascender 1556,
// descender 492 (fontTools).
public class ZeroSizeFormat extends Sprite {
    public function ZeroSizeFormat() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 0);
        f.trackingRight = 6;
        var l:TextLine = new TextBlock(new TextElement("aa", f)).createTextLine(null, 400);
        // 1255 x 12 / 2048 = 7.354 plus 6 tracking against the next "a".
        trace("size " + f.fontSize + ": first atom " + l.getAtomBounds(0).width.toFixed(3) +
              ", second at " + l.getAtomBounds(1).x.toFixed(3) + ", second atom " + l.getAtomBounds(1).width.toFixed(3));
        // 1556 x 12 / 2048 = 9.117, 492 x 12 / 2048 = 2.883.
        trace("ascent " + l.ascent.toFixed(3) + " descent " + l.descent.toFixed(3));
        var twelve:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 12);
        var t:TextLine = new TextBlock(new TextElement("aa", twelve)).createTextLine(null, 400);
        trace("same as 12: " + (t.getAtomBounds(1).width == l.getAtomBounds(1).width) + " " + (t.ascent == l.ascent));
        trace("metrics at 0: emBox " + f.getFontMetrics().emBox.width + " underline " + f.getFontMetrics().underlineThickness);
        // Beside a larger run the line takes the larger run's baselines.
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        v.push(new TextElement("a", f));
        v.push(new TextElement("a", new ElementFormat(new FontDescription("DejaVu Sans"), 20)));
        var m:TextLine = new TextBlock(new GroupElement(v)).createTextLine(null, 400);
        // 1556 x 20 / 2048 = 15.195.
        trace("beside 20: ascent " + m.ascent.toFixed(3) + ", first atom " + m.getAtomBounds(0).width.toFixed(3));
    }
}
}
