// movie: built
// qel: --frames 1
package {
import tevix.display.BitmapData;
public class LosslessAboveAlpha extends BitmapData {
  public function LosslessAboveAlpha(w:int = 0, h:int = 0) { super(w, h); }
}
}
package {
import tevix.display.BitmapData;
public class LosslessReserved extends BitmapData {
  public function LosslessReserved(w:int = 0, h:int = 0) { super(w, h); }
}
}
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.geom.Point;
import tevix.utils.ByteArray;

// Library lossless bitmaps read back as BitmapData. A DefineBitsLossless2
// word with colour above its alpha counts as lowered to it: 80f0c000 as
// 80808000, read unpremultiplied (channel x floor(65280 / alpha) + 127 >> 8)
// as 80ffff00; 00ff40ff as 0; 407f1041 as 40401040, read 40ff40ff. A
// DefineBitsLossless image is opaque whatever its reserved byte holds.
public class GpuLosslessBitmapData extends MovieClip {
  private static function hex(v:uint):String {
    var s:String = v.toString(16);
    while (s.length < 8) s = "0" + s;
    return s;
  }

  public function GpuLosslessBitmapData() {
    var a:BitmapData = new LosslessAboveAlpha();
    var r:BitmapData = new LosslessReserved();
    var px:Array = [];
    for (var i:int = 0; i < 4; i++) px.push(hex(a.getPixel32(i, 0)));
    trace("tag 36 getPixel32: " + px.join(" "));
    var bytes:ByteArray = a.getPixels(a.rect);
    bytes.position = 0;
    var words:Array = [];
    while (bytes.bytesAvailable) words.push(hex(bytes.readUnsignedInt()));
    trace("tag 36 getPixels: " + words.join(" "));
    var c:BitmapData = new BitmapData(4, 1, true, 0);
    c.copyPixels(a, a.rect, new Point(0, 0));
    px = [];
    for (i = 0; i < 4; i++) px.push(hex(c.getPixel32(i, 0)));
    trace("tag 36 copied: " + px.join(" "));
    trace("tag 20: transparent " + r.transparent + ", " + hex(r.getPixel32(0, 0)) + " " + hex(r.getPixel32(1, 0)));
    stop();
  }
}
}
