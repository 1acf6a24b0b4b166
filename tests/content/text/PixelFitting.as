// movie: built
package {
import tevix.text.Font;
public class FitSq extends Font {}
}
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.text.Font;
import tevix.text.TextField;
import tevix.text.TextFormat;

// Where advanced anti-aliasing puts an upright glyph of each grid-fit type:
// the ink's centre of a 10-pixel square glyph (its pen 2 pixels in, its
// baseline 18 pixels down at 20 pixels) drawn whole and half a pixel
// right. No fitting puts the pen on half pixels both ways; pixel fitting on
// the eighth nearest half a pixel right of it, and on whole pixels down;
// sub-pixel fitting on half pixels across and whole pixels down.
public class PixelFitting extends Sprite {
    private static function centre(t:TextField, dx:Number, dy:Number):String {
        var b:BitmapData = new BitmapData(40, 30, false, 0xFFFFFF);
        b.draw(t, new Matrix(1, 0, 0, 1, dx, dy));
        var sum:Number = 0, sx:Number = 0, sy:Number = 0;
        for (var y:int = 0; y < 30; y++)
            for (var x:int = 0; x < 40; x++) {
                var ink:int = 255 - (b.getPixel(x, y) & 0xFF);
                sum += ink;
                sx += ink * x;
                sy += ink * y;
            }
        if (sum == 0) return "no ink";
        // Pixel n's centre is at n + 0.5; to the nearest eighth of a pixel.
        return String(Math.round((sx / sum + 0.5) * 8) / 8) + "," + String(Math.round((sy / sum + 0.5) * 8) / 8);
    }

    public function PixelFitting() {
        Font.registerFont(FitSq);
        for each (var fit:String in ["none", "pixel", "subpixel"]) {
            var t:TextField = new TextField();
            t.embedFonts = true;
            t.antiAliasType = "advanced";
            t.gridFitType = fit;
            t.defaultTextFormat = new TextFormat("Sq", 20, 0x000000);
            t.text = "A";
            t.width = 40;
            t.height = 30;
            var line:String = fit + ":";
            for each (var at:Array in [[0, 0], [0.5, 0], [0.5, 1]])
                line += " " + centre(t, at[0], at[1]);
            trace(line);
        }
    }
}
}
