// debug-mode: TTEShowFontFallbackEnable=1 TTEShowFontFallbackColor=00C000
package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// With "TTEShowFontFallbackEnable" in the configuration, the glyphs that
// font fallback found in another font than the element's show in
// "TTEShowFontFallbackColor" (hexadecimal, alpha 0xFF); the element's own
// glyphs keep its colour, whose alpha 0.5 is the byte 0x7F (the integer
// part of 127.5).
public class FallbackColour extends Sprite {
    public function FallbackColour() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20, 0x336699, 0.5);
        var line:TextLine = new TextBlock(new TextElement("A\u6F22b", f)).createTextLine(null, 500);
        var x:XML = new XML(line.dump());
        for each (var g:XML in x..glyph) trace(g.@fontName + " " + g.@color);
    }
}
}
