package {
import tevix.display.*;
import tevix.geom.*;
// Pixel operations at their edges, each read back and compared with what
// the rules give:
// copyChannel from alpha into red of an opaque bitmap copies 0xFF, into
// alpha leaves 0xFF; paletteMap with only a red table adds the table's word
// to the other channels kept as they are (0x000100 + 0x2030 = 0x2130);
// threshold "==" under a red mask tests only red, and on a transparent
// source compares the stored premultiplied red (0x7F for alpha 0x7F, red
// 0xFF); compare of bitmaps differing only in alpha gives white with the
// alpha difference (colours that come back whole from premultiplying at
// alpha 0x80: others differ by its rounding, and give that difference); a colour search that finds nothing gives an empty
// rectangle at 0, 0; floodFill does not cross diagonals and a fill with the
// seed's own colour changes nothing; hitTest at x = width is no hit, at
// width - 1 a hit, and bitmaps that touch along an edge do not hit; noise
// between 128 and 128 is grey 128, with no channels opaque black; Perlin
// noise with base 0 is the lattice value, 127 in each fractal channel;
// pixelDissolve over a 1 x 100 rectangle changes nothing.
public class BitmapDataEdgeTable extends Sprite {
  private static function hex(v:uint):String { return v.toString(16); }

  public function BitmapDataEdgeTable() {
    var src:BitmapData = new BitmapData(1, 1, false, 0x123456);
    var dst:BitmapData = new BitmapData(1, 1, false, 0);
    dst.copyChannel(src, src.rect, new Point(0, 0), BitmapDataChannel.ALPHA, BitmapDataChannel.RED);
    var d2:BitmapData = new BitmapData(1, 1, false, 0x101010);
    d2.copyChannel(new BitmapData(1, 1, true, 0x00000000), d2.rect, new Point(0, 0), BitmapDataChannel.ALPHA, BitmapDataChannel.ALPHA);
    trace("copyChannel: " + hex(dst.getPixel32(0, 0)) + " " + hex(d2.getPixel32(0, 0)));

    var pm:BitmapData = new BitmapData(1, 1, false, 0x102030);
    var reds:Array = [];
    for (var i:int = 0; i < 256; i++) reds.push(i << 16);
    reds[0x10] = 0x000100;
    pm.paletteMap(pm, pm.rect, new Point(0, 0), reds);
    trace("paletteMap: " + hex(pm.getPixel(0, 0)));

    var th:BitmapData = new BitmapData(2, 1, false, 0x12FFFF);
    th.setPixel(1, 0, 0x13FFFF);
    var n:uint = th.threshold(th, th.rect, new Point(0, 0), "==", 0x00120000, 0xFF0000FF, 0x00FF0000);
    var ts:BitmapData = new BitmapData(1, 1, true, 0);
    ts.setPixel32(0, 0, 0x7FFF0000);
    var out:BitmapData = new BitmapData(1, 1, true, 0);
    var m:uint = out.threshold(ts, ts.rect, new Point(0, 0), "==", 0x007F0000, 0xFF00FF00, 0x00FF0000);
    trace("threshold: " + n + " " + hex(th.getPixel(0, 0)) + " " + hex(th.getPixel(1, 0)) + ", premultiplied " + m);

    var a:BitmapData = new BitmapData(1, 1, true, 0xFFFF0000);
    var b:BitmapData = new BitmapData(1, 1, true, 0x80FF0000);
    var diff:Object = a.compare(b);
    trace("compare alpha only: " + (diff is BitmapData ? hex(BitmapData(diff).getPixel(0, 0)) + " alpha " + hex(BitmapData(diff).getPixel32(0, 0) >>> 24) : String(diff)));

    var r:Rectangle = new BitmapData(4, 4, false, 0).getColorBoundsRect(0xFFFFFFFF, 0xFFFFFFFF, true);
    trace("no colour: " + r);

    var checker:BitmapData = new BitmapData(2, 2, false, 0);
    checker.setPixel(1, 0, 0xFFFFFF);
    checker.setPixel(0, 1, 0xFFFFFF);
    checker.floodFill(0, 0, 0x0000FF);
    var same:BitmapData = new BitmapData(2, 1, false, 0x00FF00);
    same.floodFill(0, 0, 0x00FF00);
    trace("floodFill: " + hex(checker.getPixel(0, 0)) + " " + hex(checker.getPixel(1, 1)) + ", same " + hex(same.getPixel(1, 0)));

    var h:BitmapData = new BitmapData(4, 4, false, 0);
    trace("hitTest: " + h.hitTest(new Point(0, 0), 1, new Point(4, 0)) + " " + h.hitTest(new Point(0, 0), 1, new Point(3, 0)) +
          ", touching " + h.hitTest(new Point(0, 0), 1, new BitmapData(4, 4, false, 0), new Point(4, 0)) +
          ", overlapping " + h.hitTest(new Point(0, 0), 1, new BitmapData(4, 4, false, 0), new Point(3, 0)));

    var noise:BitmapData = new BitmapData(3, 3, false, 0xFF0000);
    noise.noise(7, 128, 128, 7);
    var none:BitmapData = new BitmapData(3, 3, false, 0xFF0000);
    none.noise(7, 0, 255, 0);
    trace("noise: " + hex(noise.getPixel(1, 1)) + ", no channels " + hex(none.getPixel32(2, 2)));

    var perlin:BitmapData = new BitmapData(4, 4, false, 0);
    perlin.perlinNoise(0, 0, 1, 5, false, true, 7, false);
    trace("perlin base 0: " + hex(perlin.getPixel(3, 2)));

    var dis:BitmapData = new BitmapData(1, 100, false, 0x0000FF);
    dis.pixelDissolve(dis, dis.rect, new Point(0, 0), 3, 50, 0xFFFF0000);
    var changed:int = 0;
    for (i = 0; i < 100; i++) if (dis.getPixel(0, i) != 0x0000FF) changed++;
    trace("dissolve 1x100: " + changed + " changed");
  }
}
}
