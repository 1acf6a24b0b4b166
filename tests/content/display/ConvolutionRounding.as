package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// The convolution filter's arithmetic, pixel by pixel: each channel is
// round-to-nearest-even(bias - 0.499 + sum / divisor), clamped, the kernel's
// centre at (matrixX >> 1, matrixY >> 1):
// - 2 x 1 ones, divisor 2, at x = 1 over greys 100, 101: 100.5 - 0.499 gives
//   100; over 100, 102: 101 - 0.499 gives 101;
// - divisor 0 acts as 1; matrixX 0 copies the source;
// - 3 x 1 given two weights, divisor 2: the third weight is 0: over 100,
//   102, 200 at x = 1 gives 101, at x = 0 (clamped, 100 and 100) 100;
//   without a divisor the script class's default (1) stands: 202 and 200;
// - unclamped, outside pixels take the colour: 3 x 3 ones over white with
//   green outside, at a corner four white and five green: red and blue
//   4 x 255 / 9 - 0.499 = 112.83 to 113, green 255;
// - a bias of 10 adds to every channel: 100 over the identity gives 110.
public class ConvolutionRounding extends Sprite {
  private static function greys(values:Array):BitmapData {
    var b:BitmapData = new BitmapData(values.length, 1, false, 0);
    for (var x:int = 0; x < values.length; x++) b.setPixel(x, 0, values[x] * 0x010101);
    return b;
  }
  private static function run(src:BitmapData, f:ConvolutionFilter):BitmapData {
    var out:BitmapData = new BitmapData(src.width, src.height, false, 0xFF0000);
    out.applyFilter(src, src.rect, new Point(0, 0), f);
    return out;
  }
  private static function hex(v:uint):String { return v.toString(16); }

  public function ConvolutionRounding() {
    trace("pair 100,101: " + (run(greys([100, 101]), new ConvolutionFilter(2, 1, [1, 1], 2)).getPixel(1, 0) & 0xFF));
    trace("pair 100,102: " + (run(greys([100, 102]), new ConvolutionFilter(2, 1, [1, 1], 2)).getPixel(1, 0) & 0xFF));
    trace("divisor 0: " + (run(greys([77]), new ConvolutionFilter(1, 1, [1], 0)).getPixel(0, 0) & 0xFF));
    trace("matrixX 0: " + (run(greys([77, 78]), new ConvolutionFilter(0, 1, [5], 1)).getPixel(1, 0) & 0xFF));
    var three:BitmapData = run(greys([100, 102, 200]), new ConvolutionFilter(3, 1, [1, 1], 2));
    trace("short matrix: " + (three.getPixel(1, 0) & 0xFF) + " " + (three.getPixel(0, 0) & 0xFF));
    three = run(greys([100, 102, 200]), new ConvolutionFilter(3, 1, [1, 1]));
    trace("no divisor: " + (three.getPixel(1, 0) & 0xFF) + " " + (three.getPixel(0, 0) & 0xFF));
    var white:BitmapData = new BitmapData(3, 3, false, 0xFFFFFF);
    var ones:Array = [1, 1, 1, 1, 1, 1, 1, 1, 1];
    trace("unclamped corner: " + hex(run(white, new ConvolutionFilter(3, 3, ones, 9, 0, true, false, 0x00FF00, 1)).getPixel(0, 0)));
    trace("clamped corner: " + hex(run(white, new ConvolutionFilter(3, 3, ones, 9, 0, true, true)).getPixel(0, 0)));
    trace("bias 10: " + (run(greys([100]), new ConvolutionFilter(1, 1, [1], 1, 10)).getPixel(0, 0) & 0xFF));
  }
}
}
