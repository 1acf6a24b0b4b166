// env: FONTCONFIG_FILE=@SOURCE@/tests/text/engine/fontconfig/fonts.conf
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// Elements turned in their line advance by their turned metrics: a quarter
// turn by the glyphs' vertical advances ("vmtx"), each glyph standing at its
// vertical origin ("VORG") from its start ("rotate270", the upright glyphs
// of a line turned to run down) or from its end ("rotate90"); "rotate270"
// also takes the font's vertical forms ("vert": the brackets and the full
// stop). A half turn keeps the horizontal advances
// with each glyph's origin at its end. Noto Sans CJK JP at 1000 pixels, one
// pixel a font unit. text_engine.vertical_runs_reference recomputes the
// glyphs and positions with hb-shape and fontTools.
//
// An ElementFormat's textRotation turns its characters within the line:
// "auto" stands the characters upright in vertical text (Han, kana, the
// ideographic full stop) back upright in a line turned "rotate90" (turned a
// quarter back, with their vertical metrics and forms) and leaves the others
// (Latin, the brackets) turned with the line; in other lines "auto" turns
// nothing. Lines turned a quarter align by the vertical baseline record of
// their font, and an upright glyph aligns by its box across the line (its
// horizontal advance): with "ideographicCenter" its middle sits on the
// line's centre, so the line's extents are the glyphs' em box. Traced per
// glyph: id @ x, y and rotation as the dump gives them. Upright glyphs kern
// by the font's vertical pairs ("vkrn", the fixture font "QEL Vertical
// Kerning": closer by its y advances, the first kana moved up by its y
// placement, that is back along the line).
//
// A GraphicElement turned a quarter lays its height along the line, stands
// on the baseline with its width across, and its sprite turns with it.
public class VerticalRuns extends Sprite {
    private static function glyphs(l:TextLine):String {
        var out:Array = [];
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph) out.push(g.@gid + "@" + g.@x);
        return out.join(" ");
    }
    private static function placed(l:TextLine):String {
        var out:Array = [];
        var x:XML = new XML(l.dump());
        for each (var g:XML in x..glyph) out.push(g.@gid + "@" + g.@x + "," + g.@y + "," + g.@rotation);
        return out.join(" ");
    }
    private static function box(r:Rectangle):String {
        return Math.round(r.x) + " " + Math.round(r.y) + " " + Math.round(r.width) + " " + Math.round(r.height);
    }

    public function VerticalRuns() {
        var cases:Array = [["rotate90", "\u6F22\uFF08\u5B57\uFF09\u3002"], ["rotate270", "\u6F22\uFF08\u5B57\uFF09\u3002"],
                           ["rotate180", "Ab\u6F22"], ["rotate0", "\u6F22\uFF08\u5B57\uFF09\u3002"]];
        for each (var c:Array in cases) {
            var f:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            f.kerning = "off";
            var b:TextBlock = new TextBlock(new TextElement(c[1], f, null, c[0]));
            var l:TextLine = b.createTextLine(null, 100000);
            trace(c[0] + " " + escape(c[1]) + ": width " + l.textWidth + " | " + glyphs(l));
        }
        // format textRotation, lineRotation, dominantBaseline, text
        var mixed:String = "\u6F22\uFF08\u5B57\uFF09\u3002Ab";
        var formats:Array = [["auto", "rotate90", "roman", mixed], ["auto", "rotate90", "ideographicCenter", mixed],
                             ["auto", "rotate0", "roman", mixed], ["auto", "rotate270", "roman", mixed],
                             ["rotate270", "rotate0", "ideographicCenter", "\u6F22\u5B57\u3002"],
                             ["auto", "rotate90", "ideographicCenter", "\u6F22\u5B57\u3002\u30AB\u30CA"],
                             ["auto", "rotate90", "roman", "\u6F22\u5B57\u30AB\u30CA", "QEL Vertical Kerning"]];
        for each (var d:Array in formats) {
            var font:String = d.length > 4 ? d[4] : "Noto Sans CJK JP";
            var ef:ElementFormat = new ElementFormat(new FontDescription(font), 1000);
            ef.textRotation = d[0];
            ef.dominantBaseline = d[2];
            var block:TextBlock = new TextBlock(new TextElement(d[3], ef));
            block.lineRotation = d[1];
            var tl:TextLine = block.createTextLine(null, 100000);
            trace("format " + d[0] + " " + d[1] + " " + d[2] + " " + escape(d[3]) + (d.length > 4 ? " " + escape(font) : "") +
                  ": width " + tl.textWidth +
                  " ascent " + tl.ascent + " descent " + tl.descent + " | " + placed(tl));
            var turns:Array = [];
            for (var a:int = 0; a < tl.atomCount; a++) turns.push(tl.getAtomTextRotation(a));
            trace("  atoms " + turns.join(" "));
        }
        // Inside a turned element "auto" turns nothing more: the element's
        // own turn is every atom's.
        for each (var er:String in ["rotate90", "rotate270"]) {
            var af:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
            var ab:TextBlock = new TextBlock(new TextElement("\u6F22A", af, null, er));
            ab.lineRotation = "rotate90";
            var al:TextLine = ab.createTextLine(null, 100000);
            trace("element " + er + " auto in rotate90: atoms " + al.getAtomTextRotation(0) + " " +
                  al.getAtomTextRotation(1) + " | " + placed(al));
        }
        // A group's turn reaches the elements in it (here as the element's
        // own "rotate270" above).
        var inner:Vector.<ContentElement> = new Vector.<ContentElement>();
        var gfmt:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 1000);
        gfmt.kerning = "off";
        inner.push(new TextElement("\u6F22\uFF08\u5B57\uFF09\u3002", gfmt));
        var grouped:TextLine = new TextBlock(new GroupElement(inner, null, null, "rotate270")).createTextLine(null, 100000);
        trace("group rotate270: width " + grouped.textWidth + " | " + glyphs(grouped));
        // Drawn: an ideograph upright in a line turned "rotate90" shows the
        // same pixels as in an unturned line; a Latin letter of that line lies
        // turned, its ink the unturned letter's turned a quarter clockwise.
        for each (var ch:String in ["\u6F22", "A"]) {
            var pics:Array = [];
            for each (var rot:String in ["rotate0", "rotate90"]) {
                var pf:ElementFormat = new ElementFormat(new FontDescription("Noto Sans CJK JP"), 100);
                var pb:TextBlock = new TextBlock(new TextElement(ch, pf));
                pb.lineRotation = rot;
                var bd:BitmapData = new BitmapData(300, 300, true, 0);
                bd.draw(pb.createTextLine(null, 1000), new Matrix(1, 0, 0, 1, 150, 150));
                var ink:Rectangle = bd.getColorBoundsRect(0xFF000000, 0, false);
                var crop:BitmapData = new BitmapData(Math.max(1, ink.width), Math.max(1, ink.height), true, 0);
                crop.copyPixels(bd, ink, new Point(0, 0));
                ink.offset(-150, -150);
                pics.push([crop, ink]);
            }
            var flat:BitmapData = pics[0][0], seen:BitmapData = pics[1][0];
            if (ch == "A") {
                // The unturned letter turned a quarter clockwise.
                var turnedPic:BitmapData = new BitmapData(flat.height, flat.width, true, 0);
                turnedPic.draw(flat, new Matrix(0, 1, -1, 0, flat.height, 0));
                flat = turnedPic;
            }
            // Pixels whose coverage differs by more than a quarter.
            var off:int = 0;
            if (flat.width == seen.width && flat.height == seen.height)
                for (var py:int = 0; py < flat.height; py++)
                    for (var px:int = 0; px < flat.width; px++)
                        if (Math.abs((flat.getPixel32(px, py) >>> 24) - (seen.getPixel32(px, py) >>> 24)) > 64) off++;
            trace("drawn " + escape(ch) + ": unturned ink " + box(pics[0][1]) + ", in rotate90 " + box(pics[1][1]) +
                  ", " + off + " of " + flat.width * flat.height + " pixels off");
        }
        // Graphics (10 wide, 20 high) turned in an unturned line and in a
        // line turned "rotate90", between two letters.
        for each (var lr:String in ["rotate0", "rotate90"]) {
            for each (var gr:String in ["rotate0", "rotate270", "rotate180", "rotate90"]) {
                var shape:Shape = new Shape();
                shape.graphics.beginFill(0x0000FF);
                shape.graphics.drawRect(0, 0, 10, 20);
                var gf:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 24);
                var parts:Vector.<ContentElement> = new Vector.<ContentElement>();
                parts.push(new TextElement("x", gf), new GraphicElement(shape, 10, 20, gf, null, gr),
                           new TextElement("x", gf));
                var gb:TextBlock = new TextBlock(new GroupElement(parts));
                gb.lineRotation = lr;
                var gl:TextLine = gb.createTextLine(null, 1000);
                trace("graphic " + gr + " in " + lr + ": width " + gl.textWidth + " ascent " + gl.ascent + " descent " +
                      gl.descent + " atom " + box(gl.getAtomBounds(1)) + " sprite " + box(shape.getBounds(gl)) +
                      " next atom " + box(gl.getAtomBounds(2)));
            }
        }
    }
}
}
