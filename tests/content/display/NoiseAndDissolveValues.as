package {
import tevix.display.*;
import tevix.geom.*;
// The pixels noise, perlinNoise and pixelDissolve make are fixed by their
// seeds: the minimal standard generator for noise and for the gradients and
// lattice of the Perlin turbulence, the 4096-shifted lattice with its
// nearest-even cell corners, stitching, fractal sums and the clamping to
// the alpha, and the feedback register's visiting order of pixelDissolve
// with the seed it returns. noise_and_dissolve_values.py works the expected
// words out from that arithmetic; each line lists getPixel32 row by row.
public class NoiseAndDissolveValues extends Sprite {
  private static function words(b:BitmapData):String {
    var s:Array = [];
    for (var y:int = 0; y < b.height; y++) for (var x:int = 0; x < b.width; x++) s.push(b.getPixel32(x, y).toString(16));
    return s.join(" ");
  }
  public function NoiseAndDissolveValues() {
    var n:BitmapData = new BitmapData(3, 2, true, 0);
    n.noise(12345, 10, 200, 15, false);
    trace("noise argb: " + words(n));
    n = new BitmapData(3, 2, false, 0);
    n.noise(-5, 0, 255, 5, false);
    trace("noise red blue, seed -5: " + words(n));
    n = new BitmapData(3, 2, true, 0);
    n.noise(99, 50, 60, 9, true);
    trace("noise grey alpha: " + words(n));
    n = new BitmapData(2, 1, false, 0);
    n.noise(2147483647, 0, 255, 7, false);
    trace("noise top seed: " + words(n));
    n = new BitmapData(2, 2, false, 0);
    n.noise(5, 100, 50, 7);
    trace("noise high below low: " + words(n));

    var p:BitmapData = new BitmapData(4, 3, false, 0);
    p.perlinNoise(3.5, 2.25, 2, 42, false, true, 7, false, [new Point(1.5, -2), new Point(0, 0)]);
    trace("perlin fractal offsets: " + words(p));
    p = new BitmapData(4, 3, false, 0);
    p.perlinNoise(5, 4, 3, 7, false, false, 5, false);
    trace("perlin turbulence red blue: " + words(p));
    p = new BitmapData(5, 4, true, 0);
    p.perlinNoise(3, 3, 2, 1234, true, true, 15, false);
    trace("perlin stitched argb: " + words(p));
    p = new BitmapData(4, 2, false, 0);
    p.perlinNoise(-2, 3, 1, 0, false, false, 1, true);
    trace("perlin grey: " + words(p));
    p = new BitmapData(3, 2, false, 0);
    p.perlinNoise(2.5, 3.5, 3, 11, false, true, 7, false, [new Point(0.5, 1)]);
    trace("perlin missing offsets: " + words(p));
    p = new BitmapData(3, 2, true, 0);
    p.perlinNoise(2.5, 3.5, 2, -77, true, false, 10, false);
    trace("perlin stitched green alpha: " + words(p));

    var d:BitmapData = new BitmapData(4, 4, false, 0x0000FF);
    var r:int = d.pixelDissolve(d, d.rect, new Point(0, 0), 7, 5, 0xFFFF0000);
    trace("dissolve: " + r + " " + words(d));
    r = d.pixelDissolve(d, d.rect, new Point(0, 0), r, 3, 0xFF00FF00);
    trace("dissolve on: " + r + " " + words(d));
    d = new BitmapData(5, 3, false, 0x0000FF);
    r = d.pixelDissolve(new BitmapData(5, 3, false, 0x00FF00), new Rectangle(1, 0, 4, 3), new Point(1, 0), 5, 4);
    trace("dissolve from another: " + r + " " + words(d));
    d = new BitmapData(4, 4, true, 0xFF0000FF);
    r = d.pixelDissolve(d, new Rectangle(2, 1, 5, 5), new Point(2, 1), 9, 3, 0x80FF0000);
    trace("dissolve clipped: " + r + " " + words(d));
  }
}
}
