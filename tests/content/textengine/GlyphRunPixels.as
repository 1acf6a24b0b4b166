// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.display.DisplayObject;
import tevix.geom.Matrix;
import tevix.text.engine.*;

// A text line's glyphs are composited where they are painted, each pixel's
// coverage c with the text colour s (through the drawing's colour
// transform, premultiplied) over the destination d. Over an opaque
// destination every channel moves toward the text colour in linear light:
// with G[i] = round(255 (i/255)^1.8), L[i] = round(255 (i/255)^(1/1.8)),
// t = G[s] for opaque text, else G[(s + ((d (256 - sA)) >> 8)) & 255], the
// channel becomes L[G[d] + (((t - G[d]) c) >> 8)]; full coverage of opaque
// text is the text colour. Over a transparent destination a pixel of coverage
// c of opaque black text gets alpha (c 255) >> 8 (255 at full coverage),
// which gives each pixel's coverage back (alpha 0: coverage 0 or 1). Each case
// draws the line once in black on a transparent bitmap for the coverage and
// once over an opaque colour, and checks every pixel against the rule.
public class GlyphRunPixels extends Sprite {
    private var G:Array = [];
    private var L:Array = [];

    private function line(text:String, size:Number, color:uint):DisplayObject {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Serif"), size, color, 1);
        return new TextBlock(new TextElement(text, f)).createTextLine(null, 10000);
    }
    private function fixed88(v:Number):int { return int(v * 256); }
    private function channel(v:int, mul:Number, add:Number):int {
        var r:int = int(add) + ((v * fixed88(mul)) >> 8);
        return r < 0 ? 0 : r > 255 ? 255 : r;
    }
    private function gammaChannel(d:int, s:int, sa:int, c:int):int {
        if (c >= 255 && sa == 255) return s;
        var t:int = sa == 255 ? G[s] : G[(s + ((d * (256 - sa)) >> 8)) & 255];
        var g:int = G[d];
        var i:int = g + (((t - g) * c) >> 8);
        return L[i < 0 ? 0 : i > 255 ? 255 : i];
    }
    private function expected(d:uint, c:int, s:Array):uint {
        if (c == 0) return 0xFF000000 | d;
        var sa:int = s[3];
        return 0xFF000000 | gammaChannel((d >> 16) & 255, s[0], sa, c) << 16 |
            gammaChannel((d >> 8) & 255, s[1], sa, c) << 8 | gammaChannel(d & 255, s[2], sa, c);
    }

    private function check(name:String, text:String, color:uint, m:Matrix, ct:ColorTransform, bg:uint):void {
        var cover:BitmapData = new BitmapData(240, 160, true, 0);
        cover.draw(line(text, 40, 0), m);
        var out:BitmapData = new BitmapData(240, 160, false, bg);
        out.draw(line(text, 40, color), m, ct);
        // The text colour through the transform, premultiplied.
        if (!ct) ct = new ColorTransform();
        var r:int = channel((color >> 16) & 255, ct.redMultiplier, ct.redOffset);
        var g:int = channel((color >> 8) & 255, ct.greenMultiplier, ct.greenOffset);
        var b:int = channel(color & 255, ct.blueMultiplier, ct.blueOffset);
        var a:int = channel(255, ct.alphaMultiplier, ct.alphaOffset);
        if (a < 255) {
            r = (r * (a + 1)) >> 8;
            g = (g * (a + 1)) >> 8;
            b = (b * (a + 1)) >> 8;
        }
        var s:Array = [r, g, b, a];
        var bad:int = 0, inked:int = 0, full:int = 0, fullRight:int = 0, partial:int = 0;
        var first:String = "";
        for (var y:int = 0; y < 160; ++y) {
            for (var x:int = 0; x < 240; ++x) {
                var alpha:int = cover.getPixel32(x, y) >>> 24;
                var got:uint = out.getPixel32(x, y);
                var ok:Boolean;
                if (alpha == 0) {
                    ok = got == expected(bg, 0, s) || got == expected(bg, 1, s);
                } else {
                    var c:int = alpha == 255 ? 255 : alpha + 1;
                    var want:uint = expected(bg, c, s);
                    ok = got == want;
                    ++inked;
                    if (c == 255) {
                        ++full;
                        if (a == 255 && (got & 0xFFFFFF) == (uint(r << 16 | g << 8 | b))) ++fullRight;
                    } else {
                        ++partial;
                    }
                    if (!ok && first == "")
                        first = " first at " + x + "," + y + " c " + c + " got " + got.toString(16) + " want " + want.toString(16);
                }
                if (!ok) ++bad;
            }
        }
        trace(name + ": inked " + (inked > 200) + " partial " + (partial > 50) + " full " + (full > 20) +
              " mismatches " + bad + first);
        if (a == 255)
            trace(name + ": full coverage is the text colour " + (fullRight == full));
    }

    public function GlyphRunPixels() {
        for (var i:int = 0; i < 256; ++i) {
            G.push(Math.round(255 * Math.pow(i / 255, 1.8)));
            L.push(Math.round(255 * Math.pow(i / 255, 1 / 1.8)));
        }
        var at:Matrix = new Matrix(1, 0, 0, 1, 20, 80);
        check("black on white", "Wg&8", 0x000000, at, null, 0xFFFFFF);
        check("white on black", "Wg&8", 0xFFFFFF, at, null, 0x000000);
        check("transformed", "Wg&8", 0x2080C0, at, new ColorTransform(0.5, 1, 0.75, 1, 0, 40, -16, 0), 0x336699);
        check("translucent", "Wg&8", 0xC04020, at, new ColorTransform(1, 1, 1, 0.75, 0, 0, 0, 0), 0x80A040);
        var turned:Matrix = new Matrix();
        turned.rotate(Math.PI / 6);
        turned.translate(40, 30);
        check("turned", "Wg&8", 0x3060F0, turned, new ColorTransform(1, 0.5, 1, 0.5, 0, 0, 20, 0), 0xE0E0D0);
    }
}
}
