package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// Case transforms take Turkic casing from the element's own locale, not
// from the block's justifier: "i" upper-cased under "tr" is I with a dot
// above (its ink reaches higher than a plain I), "I" lower-cased is the
// dotless i (its ink starts lower than an i's dot). A mapping may give
// more characters than it takes.
public class TurkicCase extends Sprite {
    private static function top(text:String, locale:String, tcase:String, justifierLocale:String):Number {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 40);
        f.locale = locale;
        f.typographicCase = tcase;
        var b:TextBlock = new TextBlock(new TextElement(text, f));
        b.textJustifier = new SpaceJustifier(justifierLocale);
        var l:TextLine = b.createTextLine(null, 1000);
        var bd:BitmapData = new BitmapData(100, 100, true, 0);
        bd.draw(l, new Matrix(1, 0, 0, 1, 10, 60));
        var r:Rectangle = bd.getColorBoundsRect(0xFF000000, 0, false);
        return r.top;
    }

    public function TurkicCase() {
        var plainI:Number = top("I", "en", TypographicCase.DEFAULT, "en");
        var dotI:Number = top("\u0130", "en", TypographicCase.DEFAULT, "en");
        var plainSmall:Number = top("i", "en", TypographicCase.DEFAULT, "en");
        var dotless:Number = top("\u0131", "en", TypographicCase.DEFAULT, "en");
        trace("dotted capital above the plain: " + (dotI < plainI) + "; dotless below the i: " + (dotless > plainSmall));
        var cases:Array = [
            ["upper, element tr, justifier en", "i", "tr", TypographicCase.UPPERCASE, "en"],
            ["upper, element en, justifier tr", "i", "en", TypographicCase.UPPERCASE, "tr"],
            ["upper, element az, justifier en", "i", "az", TypographicCase.UPPERCASE, "en"],
            ["lower, element tr, justifier en", "I", "tr", TypographicCase.LOWERCASE, "en"],
            ["lower, element en, justifier tr", "I", "en", TypographicCase.LOWERCASE, "tr"]
        ];
        for each (var c:Array in cases) {
            var t:Number = top(c[1], c[2], c[3], c[4]);
            var what:String = t == dotI ? "dotted capital I" : t == plainI ? "capital I" :
                              t == dotless ? "dotless i" : t == plainSmall ? "i" : "other " + t;
            trace(c[0] + ": " + what);
        }
        // A mapping to two characters: sharp s upper-cased is "SS" (two
        // DejaVu Sans S of 1300 units at 20.48 pixels), still one character
        // of the block's text.
        var sf:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20.48);
        sf.typographicCase = TypographicCase.UPPERCASE;
        var sl:TextLine = new TextBlock(new TextElement("\u00DF", sf)).createTextLine(null, 1000);
        trace("sharp s upper-cased: width " + sl.textWidth + ", raw text length " + sl.rawTextLength);
    }
}
}
