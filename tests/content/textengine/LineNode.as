// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// A text line is a display object of its own that draws its glyphs: no
// child shape carries them, the pixels come in the run's colour and alpha
// under the drawing's colour transform, glyph images are placed on quarter
// pixels (10.3 and 10.35 draw alike, 10.5 does not), turned and large lines
// are filled from the outlines, and the line's bounds and hit area are its
// ink box (the glyph origins with the font's box, a pixel to spare right and
// below).
public class LineNode extends Sprite {
    private static const SERIF:String = "DejaVu Serif";

    private function line(text:String, size:Number, color:uint = 0, alpha:Number = 1):TextLine {
        var f:ElementFormat = new ElementFormat(new FontDescription(SERIF), size, color, alpha);
        return new TextBlock(new TextElement(text, f)).createTextLine(null, 10000);
    }
    private function drawn(l:TextLine, m:Matrix, ct:ColorTransform = null):BitmapData {
        var bd:BitmapData = new BitmapData(400, 300, true, 0);
        bd.draw(l, m, ct);
        return bd;
    }
    private function ink(bd:BitmapData):Rectangle { return bd.getColorBoundsRect(0xFF000000, 0, false); }
    private function at(x:Number, y:Number):Matrix { return new Matrix(1, 0, 0, 1, x, y); }
    // The most opaque pixel, unpremultiplied.
    private function strongest(bd:BitmapData):String {
        var best:uint = 0;
        for (var y:int = 0; y < bd.height; y++)
            for (var x:int = 0; x < bd.width; x++) {
                var p:uint = bd.getPixel32(x, y);
                if ((p >>> 24) > (best >>> 24)) best = p;
            }
        return "alpha " + (best >>> 24) + " rgb " + (best & 0xFFFFFF).toString(16);
    }
    private function near(a:Number, b:Number, slack:Number):Boolean { return Math.abs(a - b) <= slack; }

    public function LineNode() {
        var l:TextLine = line("Hamburgefonstiv", 20);
        trace("children " + l.numChildren);
        var bd:BitmapData = drawn(l, at(20, 50));
        var r:Rectangle = ink(bd);
        trace("ink " + (r.width > 100 && r.height > 10) + " left " + (r.x - 20) + " top " + (r.y - 50 < -10));
        // The line's bounds are its ink box with a pixel to spare right and
        // below: the drawn pixels lie inside.
        var b:Rectangle = l.getBounds(l);
        trace("bounds hold the ink " + (b.left <= r.left - 20 && b.right >= r.right - 20 && b.top <= r.top - 50 &&
                                        b.bottom >= r.bottom - 50) + " width " + (l.width == b.width));

        var rows:Array = [
            ["red at half alpha", line("Ww", 30, 0xFF0000, 0.5), null],
            ["black turned green", line("Ww", 30, 0x000000, 1), new ColorTransform(0, 0, 0, 1, 0, 255, 0, 0)],
            ["blue", line("Ww", 30, 0x0000FF, 1), null],
        ];
        for each (var row:Array in rows) trace(row[0] + ": " + strongest(drawn(row[1], at(10, 60), row[2])));

        // Quarter pixels: at the stage's quality (high, four device units
        // a pixel) 206 and 207 twips are both 41 device units, 10.25 pixels;
        // 210 twips is 10.5.
        var p103:BitmapData = drawn(l, at(10.3, 50)), p1035:BitmapData = drawn(l, at(10.35, 50));
        var p105:BitmapData = drawn(l, at(10.5, 50));
        trace("10.3 and 10.35 alike " + (p103.compare(p1035) == 0) + ", 10.3 and 10.5 alike " + (p103.compare(p105) == 0));

        // Turned a quarter: the ink box turns with it; at 45 degrees the line
        // still draws, its box as wide as it is tall within the glyphs' height.
        var q:Matrix = new Matrix(0, 1, -1, 0, 100, 20);
        var tr:Rectangle = ink(drawn(l, q));
        trace("quarter turn " + near(tr.width, r.height, 1) + " " + near(tr.height, r.width, 1));
        var d:Matrix = new Matrix();
        d.rotate(Math.PI / 4);
        d.translate(60, 20);
        var dr:Rectangle = ink(drawn(l, d));
        trace("45 degrees " + (dr.width > 80 && near(dr.width, dr.height, 16)));

        // 12 pixels scaled ten times is filled from the outlines, as a
        // 120-pixel line is: the same box within a pixel.
        var small:TextLine = line("Ag", 12), big:TextLine = line("Ag", 120);
        var s:Matrix = new Matrix(10, 0, 0, 10, 20, 200);
        var sr:Rectangle = ink(drawn(small, s)), br:Rectangle = ink(drawn(big, at(20, 200)));
        trace("scaled " + near(sr.left, br.left, 1) + " " + near(sr.top, br.top, 1) + " " + near(sr.right, br.right, 1) +
              " " + near(sr.bottom, br.bottom, 1));

        // Hit tests over the ink box.
        addChild(l);
        l.x = 50;
        l.y = 100;
        var mid:Number = 100 + (b.top + b.bottom) / 2;
        trace("hit inside " + l.hitTestPoint(60, mid, false) + " " + l.hitTestPoint(60, mid, true) +
              ", beside " + l.hitTestPoint(50 + b.left - 2, mid, false) + " " +
              l.hitTestPoint(50 + b.left - 2, mid, true) + ", below " + l.hitTestPoint(60, 100 + b.bottom + 2, true));

        // A line made again shows its new text.
        var block:TextBlock = new TextBlock(new TextElement("i", new ElementFormat(new FontDescription(SERIF), 20)));
        var first:TextLine = block.createTextLine(null, 1000);
        var before:Number = ink(drawn(first, at(20, 50))).width;
        block.content = new TextElement("mmmm", new ElementFormat(new FontDescription(SERIF), 20));
        var again:TextLine = block.recreateTextLine(first, null, 1000);
        trace("made again " + (again == first) + " wider " + (ink(drawn(again, at(20, 50))).width > before * 3));
        var spaces:TextLine = line("   ", 20);
        trace("spaces draw nothing " + (ink(drawn(spaces, at(20, 50))).width == 0));
    }
}
}
