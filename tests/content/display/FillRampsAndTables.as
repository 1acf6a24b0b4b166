package {
import tevix.display.*;
import tevix.geom.*;
// Fill colours as the rasteriser builds them, each read back from an opaque
// black BitmapData (a premultiplied source over black leaves the source's
// own channels):
// - a solid of alpha 128 premultiplies each channel as c x 129 >> 8
//   (199 -> 100 and 201 -> 101, where rounding c x 128 / 255 gives 99, 100);
// - a gradient of two equal stops of alpha 128 premultiplies its ramp alike;
// - a gradient from 0 to 100 per channel holds (100 x r) / 255 toward zero
//   at ratio r (37 -> 14, 128 -> 50, 200 -> 78, 254 -> 99);
// - black to white in linear light holds trunc(255 x S(r / 255)) with S the
//   sRGB encoding in single precision (16 -> 70, 64 -> 137, 128 -> 187,
//   200 -> 229, 250 -> 252);
// - a bitmap under a colour transform goes through channel tables
//   clamp(floor((offset x 256 + i x multiplier) / 256)).
public class FillRampsAndTables extends Sprite {
  private static const A128:Number = 128.25 / 255;
  private static function grey(c:int):uint { return (c << 16) | (c << 8) | c; }
  private static function ch(p:uint, k:int):int { return (p >> (16 - 8 * k)) & 0xFF; }

  private static function readSolid(c:int):int {
    var s:Shape = new Shape();
    s.graphics.beginFill(grey(c), A128);
    s.graphics.drawRect(0, 0, 4, 4);
    var b:BitmapData = new BitmapData(4, 4, false, 0);
    b.draw(s);
    return ch(b.getPixel(1, 1), 0);
  }
  private static function readFlatGradient(c:int):int {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(4, 4);
    s.graphics.beginGradientFill("linear", [grey(c), grey(c)], [A128, A128], [0, 255], m);
    s.graphics.drawRect(0, 0, 4, 4);
    var b:BitmapData = new BitmapData(4, 4, false, 0);
    b.draw(s);
    return ch(b.getPixel(1, 1), 1);
  }
  // 2048 pixels over the gradient box: ratio r covers pixels 8r .. 8r + 7.
  private static function ramp(colours:Array, method:String):BitmapData {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(2048, 2);
    s.graphics.beginGradientFill("linear", colours, [1, 1], [0, 255], m, "pad", method);
    s.graphics.drawRect(0, 0, 2048, 2);
    var b:BitmapData = new BitmapData(2048, 2, false, 0xFF0000);
    b.draw(s);
    return b;
  }
  private static function tabled(c:uint, ct:ColorTransform):uint {
    var holder:Sprite = new Sprite();
    var bm:Bitmap = new Bitmap(new BitmapData(4, 4, false, c));
    bm.transform.colorTransform = ct;
    holder.addChild(bm);
    var b:BitmapData = new BitmapData(4, 4, false, 0);
    b.draw(holder);
    return b.getPixel(1, 1);
  }

  private static function check(name:String, got:Array, want:Array):void {
    trace(name + ": " + (got.join(" ") == want.join(" ") ? "ok" : "got " + got.join(" ") + " for " + want.join(" ")));
  }

  public function FillRampsAndTables() {
    var cs:Array = [1, 2, 3, 100, 150, 199, 201, 254, 255];
    var solid:Array = [], flat:Array = [], want:Array = [];
    for each (var c:int in cs) {
      solid.push(readSolid(c));
      flat.push(readFlatGradient(c));
      want.push((c * 129) >> 8);
    }
    check("solid alpha 128", solid, want);
    check("gradient alpha 128", flat, want);

    var plain:BitmapData = ramp([0, grey(100)], "rgb");
    var got:Array = [];
    for each (var r:int in [0, 37, 128, 200, 254, 255])
      got.push(ch(plain.getPixel(8 * r + 4, 1), 2));
    got.push(ch(plain.getPixel(2047, 1), 2));
    check("ramp 0..100", got, [0, 14, 50, 78, 99, 100, 100]);

    var lin:BitmapData = ramp([0, 0xFFFFFF], "linearRGB");
    got = [];
    for each (r in [16, 37, 64, 100, 128, 200, 250])
      got.push(ch(lin.getPixel(8 * r + 4, 1), 0));
    check("linear light", got, [70, 106, 137, 168, 187, 229, 252]);

    // Red: multiplier 0.5 (128) and offset 10: floor((2560 + 201 x 128) / 256) = 110.
    // Green: multiplier -0.5 (-128), offset 255: floor((65280 - 201 x 128) / 256) = 154.
    // Blue: multiplier 2 (512), offset -200: floor((-51200 + 201 x 512) / 256) = 202.
    var p:uint = tabled(0xC9C9C9, new ColorTransform(0.5, -0.5, 2, 1, 10, 255, -200, 0));
    check("channel tables", [ch(p, 0), ch(p, 1), ch(p, 2)], [110, 154, 202]);
    // Alpha multiplier 0.75 (192) alone: every channel scaled c x 192 >> 8:
    // 201 -> 150 over black.
    p = tabled(0xC9C9C9, new ColorTransform(1, 1, 1, 0.75));
    check("alpha only", [ch(p, 0), ch(p, 1), ch(p, 2)], [150, 150, 150]);
    // Alpha 0.75 with red 0.5: tables premultiplied: alpha table[255] =
    // floor(255 x 192 / 256) = 191; red table[201] = 100, then 100 x 192 >> 8
    // = 75; green 201 x 192 >> 8 = 150.
    p = tabled(0xC9C9C9, new ColorTransform(0.5, 1, 1, 0.75));
    check("premultiplied tables", [ch(p, 0), ch(p, 1), ch(p, 2)], [75, 150, 150]);
  }
}
}
