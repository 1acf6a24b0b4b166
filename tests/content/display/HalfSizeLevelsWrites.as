package {
import tevix.display.*;
import tevix.geom.*;
// The half-size levels of a BitmapData shown below half its size follow
// every kind of write between draws: single pixels, rectangles, copies,
// scrolls, noise over a part, writes while locked told by a smaller unlock
// rectangle, and a drawing into it. Each round shows a 64 x 64 opaque
// BitmapData at 1/4 (its level 2, 16 x 16, sampled one to one) and
// compares every pixel with level 2 computed here from its pixels: each
// level the truncated channel average of 2 x 2 pixels of the one above.
public class HalfSizeLevelsWrites extends Sprite {
  private static function half(p:Array, w:int, h:int):Array {
    var out:Array = [];
    for (var y:int = 0; y < h / 2; y++)
      for (var x:int = 0; x < w / 2; x++) {
        var a:uint = p[2 * y * w + 2 * x], b:uint = p[2 * y * w + 2 * x + 1];
        var c:uint = p[(2 * y + 1) * w + 2 * x], d:uint = p[(2 * y + 1) * w + 2 * x + 1];
        var v:uint = 0;
        for (var s:int = 0; s < 32; s += 8)
          v |= uint((((a >>> s) & 255) + ((b >>> s) & 255) + ((c >>> s) & 255) + ((d >>> s) & 255)) >>> 2) << s;
        out.push(v);
      }
    return out;
  }

  private static function expected(bd:BitmapData):Array {
    var p:Array = [];
    for (var y:int = 0; y < bd.height; y++)
      for (var x:int = 0; x < bd.width; x++) p.push(bd.getPixel32(x, y));
    return half(half(p, bd.width, bd.height), bd.width / 2, bd.height / 2);
  }

  private var holder:Sprite = new Sprite();
  private var out:BitmapData = new BitmapData(16, 16, true, 0);

  private function check(what:String, bd:BitmapData):void {
    out.fillRect(out.rect, 0);
    out.draw(holder);
    var want:Array = expected(bd);
    var wrong:int = 0, first:String = "";
    for (var i:int = 0; i < 256; i++) {
      var got:uint = out.getPixel32(i % 16, int(i / 16));
      if (got != uint(want[i])) {
        if (wrong == 0) first = " first at (" + (i % 16) + ", " + int(i / 16) + "): " + got.toString(16) + " not " + uint(want[i]).toString(16);
        wrong++;
      }
    }
    trace(what + ": " + (wrong == 0 ? "ok" : wrong + " pixels differ;" + first));
  }

  public function HalfSizeLevelsWrites() {
    var bd:BitmapData = new BitmapData(64, 64, false, 0x102030);
    bd.noise(7, 0, 255, 7, false);
    var bm:Bitmap = new Bitmap(bd);
    bm.scaleX = bm.scaleY = 0.25;
    holder.addChild(bm);
    check("first draw", bd);
    bd.setPixel(5, 9, 0xFFFFFF);
    bd.setPixel32(63, 63, 0xFF00FF00);
    check("setPixel", bd);
    bd.fillRect(new Rectangle(3, 7, 11, 5), 0xFF808080);
    check("fillRect odd ends", bd);
    bd.fillRect(new Rectangle(60, -4, 30, 9), 0xFFFF0000);
    check("fillRect past the edges", bd);
    var other:BitmapData = new BitmapData(20, 20, false, 0x00FFFF);
    other.noise(3, 0, 255, 7, false);
    bd.copyPixels(other, new Rectangle(1, 1, 17, 13), new Point(41, 33));
    check("copyPixels", bd);
    bd.scroll(3, -2);
    check("scroll", bd);
    var patch:BitmapData = new BitmapData(9, 9, false, 0);
    patch.noise(11, 0, 255, 7, false);
    bd.copyPixels(patch, patch.rect, new Point(29, 1));
    bd.setPixel(0, 0, 0xABCDEF);
    check("two writes between draws", bd);
    bd.lock();
    for (var i:int = 0; i < 40; i++) bd.setPixel(i, 40 + (i % 7), 0xFEDCBA);
    bd.unlock(new Rectangle(0, 0, 1, 1));
    check("locked writes, small unlock rectangle", bd);
    var s:Shape = new Shape();
    s.graphics.beginFill(0x3366CC);
    s.graphics.drawCircle(50, 12, 7);
    bd.draw(s);
    check("draw", bd);
    bd.colorTransform(new Rectangle(10, 20, 13, 3), new ColorTransform(0.5, 1, 1, 1, 0, 40, 0, 0));
    check("colorTransform", bd);
    bd.setPixel(100, 100, 0); // outside: nothing written
    check("write outside", bd);
  }
}
}
