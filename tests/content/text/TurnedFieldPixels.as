// movie: built
package {
import tevix.text.Font;
public class TurnSq extends Font {}
}
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.text.Font;
import tevix.text.TextField;
import tevix.text.TextFormat;

// Embedded-font text drawn as outlines through a turned or skewed field
// matrix. The glyph of "Sq" is a square 10240 units from the baseline up
// in the 20480-unit em: 10 pixels at 20 pixels, its pen 2 pixels in and its
// baseline 2 + 16 (the ascent) pixels down, so it covers (2..12, 8..18) of
// the field, 100 square pixels in the text colour, whatever the matrix. With
// the field at (10, 10) upright that is pixels 12..21 by 18..27; turned a
// quarter ((x, y) -> (50 - y, 10 + x)) 32..41 by 12..21; skewed
// ((x, y) -> (10 + x + y / 2, 10 + y)), rows 18..27 each of 10 pixel
// centres, 16 to 30 across. Without anti-aliasing ("low") every covered
// pixel is whole and of the text colour; at "high" the area is still 100
// (to half a pixel), turned by 30 degrees as well. Through an alpha
// multiplier of 0.5 (128/256) each pixel's alpha is 255 x 128 >> 8 = 127,
// the area 100 x 127 / 255 = 49.8. A background fills the field's 40 x 30
// pixels, turned too (20..49 by 10..49).
public class TurnedFieldPixels extends Sprite {
    private static function field(background:Boolean):TextField {
        var t:TextField = new TextField();
        t.embedFonts = true;
        t.antiAliasType = "normal";
        t.defaultTextFormat = new TextFormat("Sq", 20, 0x3366CC);
        t.text = "A";
        t.width = 40;
        t.height = 30;
        t.background = background;
        t.backgroundColor = 0x0000FF;
        return t;
    }
    private static function look(t:TextField, m:Matrix, q:String, ct:ColorTransform = null):String {
        var b:BitmapData = new BitmapData(80, 80, true, 0);
        b.drawWithQuality(t, m, ct, null, null, false, q);
        var x0:int = 99, y0:int = 99, x1:int = -1, y1:int = -1, sum:Number = 0, full:int = 0;
        var colours:Object = {};
        for (var y:int = 0; y < 80; y++)
            for (var x:int = 0; x < 80; x++) {
                var p:uint = b.getPixel32(x, y);
                var a:int = p >>> 24;
                if (!a) continue;
                sum += a;
                if (a == 255) {
                    full++;
                    colours[p.toString(16)] = int(colours[p.toString(16)]) + 1;
                }
                x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
            }
        var cs:Array = [];
        for (var k:String in colours) cs.push(k + " x" + colours[k]);
        cs.sort();
        var area:Number = sum / 255;
        if (q != "low") return "area " + (Math.abs(area - 100) <= 0.5 ? "100" : String(area)) + " [" + cs.join(" ") + "]";
        return "box " + x0 + "," + y0 + ".." + x1 + "," + y1 + " area " + Math.round(area * 10) / 10 + " full " + full +
               " [" + cs.join(" ") + "]";
    }
    public function TurnedFieldPixels() {
        Font.registerFont(TurnSq);
        var upright:Matrix = new Matrix(1, 0, 0, 1, 10, 10), turned:Matrix = new Matrix(0, 1, -1, 0, 50, 10);
        var skewed:Matrix = new Matrix(1, 0, 0.5, 1, 10, 10);
        var c:Number = Math.cos(Math.PI / 6), s:Number = Math.sin(Math.PI / 6);
        trace("upright " + look(field(false), upright, "low"));
        trace("turned " + look(field(false), turned, "low"));
        trace("skewed " + look(field(false), skewed, "low"));
        trace("half alpha " + look(field(false), upright, "low", new ColorTransform(1, 1, 1, 0.5)));
        trace("background upright " + look(field(true), upright, "low"));
        trace("background turned " + look(field(true), turned, "low"));
        var rows:Array = [["upright", upright], ["turned", turned], ["skewed", skewed],
                          ["turned 30", new Matrix(c, s, -s, c, 30, 10)]];
        for each (var r:Array in rows) {
            var glyph:String = look(field(false), r[1], "high");
            trace("high " + r[0] + " " + (glyph.indexOf("area 100 ") == 0 ? "area 100" : glyph) + ", whole pixels " +
                  glyph.substr(glyph.indexOf("[")).replace(/ x[0-9]+/, ""));
        }
    }
}
}
