package {
import tevix.display.Sprite;
import tevix.text.engine.*;

// Tracking is kept as the integer part of 2048ths of an em of the format's
// size (trackingRight / size x 2048 + 0.5, toward zero), and a left tracking
// is set at the size of the atom's left neighbour. DejaVu Sans advances:
// "a" 1255, "b" 1300 units of 2048.
public class TrackingEms extends Sprite {
    private static function format(size:Number, left:Number, right:Number):ElementFormat {
        var e:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), size);
        e.trackingLeft = left;
        e.trackingRight = right;
        return e;
    }

    private static function line(...elements):TextLine {
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        for each (var e:ContentElement in elements) v.push(e);
        return new TextBlock(new GroupElement(v)).createTextLine(null, 400);
    }

    public function TrackingEms() {
        // Right tracking of "a" before a second "a": 1255 x size / 2048 plus
        // q x size / 2048 with q = int(t / size x 2048 + 0.5).
        var cases:Array = [
            [20, 1, "13.25195"],   // q 102: 0.99609
            [20, 3, "15.25391"],   // q 307: 2.99805
            [7, 1, "5.29102"],     // q 293: 1.00146
            [30, 2.5, "20.88867"], // q 171: 2.50488
            [20, -1, "11.26953"]   // q int(-101.9) = -101: -0.98633
        ];
        for each (var c:Array in cases) {
            var l:TextLine = line(new TextElement("aa", format(c[0], 0, c[1])));
            trace("size " + c[0] + ", trackingRight " + c[1] + ": second atom at " + l.getAtomBounds(1).x.toFixed(5) +
                  " (" + c[2] + ")");
        }
        // "b" at 20 with trackingLeft 4 (q 410) after "a" at 10: set at 10,
        // 410 x 10 / 2048 = 2.00195, so b's centre is 6.12793 + 2.00195 +
        // 6.34766 = 14.47754 and the line 20.82520 wide.
        l = line(new TextElement("a", format(10, 0, 0)), new TextElement("b", format(20, 4, 0)));
        trace("left tracking after a smaller run: centre " + l.getAtomCenter(1).toFixed(5) + ", width " + l.textWidth.toFixed(5));
        // "b" at 10 with trackingLeft 4 (q 819) after "a" at 20: 819 x 20 /
        // 2048 = 7.99805; centre 12.25586 + 7.99805 + 3.17383 = 23.42773.
        l = line(new TextElement("a", format(20, 0, 0)), new TextElement("b", format(10, 4, 0)));
        trace("left tracking after a larger run: centre " + l.getAtomCenter(1).toFixed(5) + ", width " + l.textWidth.toFixed(5));
        // Right tracking stays at the atom's own size: 819 x 10 / 2048.
        l = line(new TextElement("a", format(10, 0, 4)), new TextElement("b", format(20, 0, 0)));
        trace("right tracking before a larger run: b starts at " + l.getAtomBounds(1).x.toFixed(5) + " (10.12695)");
    }
}
}
