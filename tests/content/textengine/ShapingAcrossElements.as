package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Neighbouring elements of one font, size, locale, rotation and baseline
// are shaped together: kerning and ligatures reach across their boundary
// (a colour change does not stop them), while a change of size does (the
// second element at 40.96 pixels, two hundredths of a pixel a unit). At
// 20.48 pixels a DejaVu Sans unit is a hundredth of a pixel; the widths are
// hb-shape's advances: "AV" 1270 + 1401 kerned, 1401 + 1401 apart;
// "office" 1253 + 1980 (the "ffi" ligature) + 1126 + 1260, while "of" and
// "fice" alone give 1253 + 721 and 1290 (the "fi" ligature) + 1126 + 1260.
public class ShapingAcrossElements extends Sprite {
    private static function format(color:uint = 0, size:Number = 20.48):ElementFormat {
        return new ElementFormat(new FontDescription("DejaVu Sans"), size, color);
    }
    private static function width(...parts):String {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for (var i:int = 0; i < parts.length; i += 2) v.push(new TextElement(parts[i], parts[i + 1]));
        var l:TextLine = new TextBlock(new GroupElement(v)).createTextLine(null, 1000);
        return l.textWidth.toFixed(2) + " in " + l.atomCount + " atoms";
    }

    public function ShapingAcrossElements() {
        trace("AV one element: " + width("AV", format()));
        trace("A, V: " + width("A", format(), "V", format()));
        trace("A, V in two colours: " + width("A", format(0xFF0000), "V", format(0x0000FF)));
        trace("A, V in two sizes: " + width("A", format(), "V", format(0, 40.96)));
        trace("office one element: " + width("office", format()));
        trace("of, fice: " + width("of", format(), "fice", format()));
        trace("of, fice in two sizes: " + width("of", format(), "fice", format(0, 40.96)));
    }
}
}
