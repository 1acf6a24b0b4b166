// movie: built
// render-mode: cpu
// qel: --frames 3
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;

// A lossless bitmap with alpha whose words hold colour channels above their
// alpha, drawn over mid grey (0x80): such a channel counts as equal to the
// alpha, so over grey each pixel is c + (128 x (256 - a) >> 8) per channel
// and no channel wraps past 255. Blocks: 80f0c000 (as 80808000), 407f1041
// (as 40401040), 00ff40ff (as transparent), 10203040 (as 10101010), then a
// valid translucent 80402010 and an opaque 20c040.
public class GpuLosslessOverAlpha extends MovieClip {
  private static function hex(v:uint):String {
    var s:String = v.toString(16);
    while (s.length < 6) s = "0" + s;
    return s;
  }

  public function GpuLosslessOverAlpha() {
    addFrameScript(1, report);
  }

  private function report():void {
    var bd:BitmapData = new BitmapData(200, 120, false, 0);
    bd.draw(this);
    var flat:Array = [], smooth:Array = [];
    for (var i:int = 0; i < 6; i++) {
      flat.push(hex(bd.getPixel(20 + i * 8 + 4, 24)));
      smooth.push(hex(bd.getPixel(20 + i * 24 + 12, 72)));
    }
    trace("1:1, unsmoothed: " + flat.join(" "));
    trace("3:1, smoothed: " + smooth.join(" "));
    stop();
  }
}
}
