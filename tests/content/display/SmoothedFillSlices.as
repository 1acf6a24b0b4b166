// qel: --frames 1
// A smoothed bitmap fill gives the same pixels whether a row of it is one
// long run (the wide vector loops take it eight or four samples a step) or
// cut into runs of 1 to 11 pixels (every remainder of 8, the per-pixel
// code at their ends): bitmaps either side of 512 wide, scales near 1,
// mirrored, grown and shrunk, repeating and clamped. Each line traces
// the count of pixels that differ (0) and the first that does.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

public class SmoothedFillSlices extends Sprite {
    public function SmoothedFillSlices() {
        var widths:Array = [511, 512, 513];
        var cases:Array = [["near1", 1.0003, 1, 0.37], ["near1b", 0.9996, 1, 3.61], ["mirror", -1, 1, 700.5],
                           ["mirror-half", -0.51, 0.8, 400.25], ["grow", 1.7, 1.3, -5.3], ["shrink", 0.588, 1, 2.2]];
        for each (var w:int in widths) {
            var src:BitmapData = new BitmapData(w, 6, true, 0);
            src.noise(w, 0, 255, 15, false);
            for each (var c:Array in cases) {
                for each (var repeat:Boolean in [true, false]) {
                    var m:Matrix = new Matrix(c[1], 0.0, 0.0, c[2], c[3], 0.3);
                    var whole:Shape = new Shape();
                    whole.graphics.beginBitmapFill(src, m, repeat, true);
                    whole.graphics.drawRect(0, 0, 1040, 8);
                    whole.graphics.endFill();
                    var sliced:Shape = new Shape();
                    var x:int = 0, k:int = 0;
                    while (x < 1040) {
                        var n:int = 1 + (k * 5) % 11; // 1 to 11 pixels: every remainder of 8
                        sliced.graphics.beginBitmapFill(src, m, repeat, true);
                        sliced.graphics.drawRect(x, 0, Math.min(n, 1040 - x), 8);
                        sliced.graphics.endFill();
                        x += n; k++;
                    }
                    var a:BitmapData = new BitmapData(1040, 8, true, 0);
                    var b:BitmapData = new BitmapData(1040, 8, true, 0);
                    a.draw(whole);
                    b.draw(sliced);
                    var diff:int = 0, first:String = "";
                    for (var y:int = 0; y < 8; y++)
                        for (var px:int = 0; px < 1040; px++)
                            if (a.getPixel32(px, y) != b.getPixel32(px, y)) {
                                if (!diff) first = " at " + px + "," + y + " " + a.getPixel32(px, y).toString(16) + " " + b.getPixel32(px, y).toString(16);
                                diff++;
                            }
                    trace(w + " " + c[0] + (repeat ? " repeat " : " clamp ") + diff + first);
                }
            }
        }
    }
}
}
