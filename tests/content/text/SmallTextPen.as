// movie: built
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.text.TextField;
import tevix.text.TextFormat;

// A SmallText font drawn as outlines starts its glyphs on whole pixels.
// "BA" at 13 px (260 twips): B in "Odd" (em 20480, B 40000 wide, ascent
// 17000) steps 40000 x 260 / 20480 = 507 twips, so A, in "Small" (the same
// font with the SmallText flag), is laid out at 40 + 507 = 547 twips
// (27.35 px, what getCharBoundaries tells); the baseline is 40 + 17000 x
// 260 / 20480 = 255 twips (12.75 px). Drawn, both are snapped to whole
// pixels: a remainder of 7 twips is dropped (540, 27 px), one of 15 rounds
// up (260, 13 px). A's square is 130 twips wide and high from the baseline
// up, so it covers columns 27 to 32 whole and half of 33, rows 7 to 12
// whole and half of row 6. A draw offset of 0.3 px moves nothing where the
// stage anti-aliases: the glyph's device place is snapped to whole pixels
// as well (at "low", pixel centres decide: column 33 and row 6 are in).
// The same A in "Odd" stays at 27.35 px: column 27 only partly covered,
// and whole at "low", where its centre 27.5 is right of 27.35 (a device
// unit is a pixel there, and the offset's 6 twips are no whole unit).
public class SmallTextPen extends Sprite {
    public function SmallTextPen() {
        for each (var font:String in ["Small", "Odd"]) {
            for each (var q:String in [null, "low", "16x16"]) {
                for each (var dx:Number in [0, 0.3]) {
                    var f:TextField = new TextField();
                    f.embedFonts = true;
                    f.antiAliasType = "normal";
                    f.defaultTextFormat = new TextFormat("Odd", 13);
                    f.text = "BA";
                    f.setTextFormat(new TextFormat(font, 13), 1, 2);
                    f.width = 60;
                    f.height = 30;
                    var b:BitmapData = new BitmapData(40, 30, false, 0xFFFFFF);
                    if (q) b.drawWithQuality(f, new Matrix(1, 0, 0, 1, dx, 0), null, null, null, false, q);
                    else b.draw(f, new Matrix(1, 0, 0, 1, dx, 0));
                    var row:Array = [], column:Array = [];
                    for (var x:int = 25; x < 35; x++) row.push((b.getPixel(x, 10) & 0xFF).toString(16));
                    for (var y:int = 4; y < 15; y++) column.push((b.getPixel(30, y) & 0xFF).toString(16));
                    var c27:uint = b.getPixel(27, 10) & 0xFF;
                    var left:String = "; column 27 " + (c27 == 0 ? "whole" : c27 == 0xFF ? "empty" : "partly covered");
                    trace(font + " at " + q + ", offset " + dx + ": A laid out at " + f.getCharBoundaries(1).x +
                          (font == "Small" ? "; row 10 from 25: " + row.join(" ") + "; column 30 from 4: " + column.join(" ") : left));
                }
            }
        }
    }
}
}
