package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Font metrics of a format, and atom and word boundaries of a block.
public class MetricsAndBoundaries extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": error " + e.errorID);
        }
    }

    public function MetricsAndBoundaries() {
        var format:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
        var m:FontMetrics = format.getFontMetrics();
        trace("emBox " + m.emBox.width.toFixed(2) + " " + m.emBox.height.toFixed(2) + " underline " +
              m.underlineOffset.toFixed(3) + " " + m.underlineThickness.toFixed(3) + " strike " +
              m.strikethroughOffset.toFixed(3) + " sub " + m.subscriptScale.toFixed(3) + " super " +
              m.superscriptOffset.toFixed(3));
        var zero:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 0);
        var z:FontMetrics = zero.getFontMetrics();
        trace("size 0: emBox " + z.emBox.width + " underline " + z.underlineThickness + " sub scale > 0 " + (z.subscriptScale > 0));

        var b:TextBlock = new TextBlock(new TextElement("can't stop a\u0301b", format));
        attempt("next atom 0", function():* { return b.findNextAtomBoundary(0); });
        attempt("next atom 10", function():* { return b.findNextAtomBoundary(10); });
        attempt("previous atom 13", function():* { return b.findPreviousAtomBoundary(13); });
        attempt("next word 0", function():* { return b.findNextWordBoundary(0); });
        attempt("previous word 8", function():* { return b.findPreviousWordBoundary(8); });
        attempt("next atom -1", function():* { return b.findNextAtomBoundary(-1); });
        attempt("next atom 14", function():* { return b.findNextAtomBoundary(14); });
        var line:TextLine = b.createTextLine(null, 1000);
        line.validity = "invalid";
        attempt("invalid line", function():* { return b.findNextAtomBoundary(0); });
    }
}
}
