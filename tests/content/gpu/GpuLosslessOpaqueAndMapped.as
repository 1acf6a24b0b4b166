// movie: built
// render-mode: cpu
// qel: --frames 3
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;

// Over mid grey (0x80): a DefineBitsLossless 32-bit image is drawn opaque
// whatever its reserved byte holds (00f0c010, 80f0c000, ff204060 show their
// colours); a DefineBitsLossless2 colour table's entries with colour above
// their alpha count as lowered to it (00ff40ff as transparent, 80f0c000 as
// 80808000: c + (128 x 128 >> 8)), an opaque entry shows as it is and an
// index past the table is transparent black.
public class GpuLosslessOpaqueAndMapped extends MovieClip {
  private static function hex(v:uint):String {
    var s:String = v.toString(16);
    while (s.length < 6) s = "0" + s;
    return s;
  }

  public function GpuLosslessOpaqueAndMapped() {
    addFrameScript(1, report);
  }

  private function report():void {
    var bd:BitmapData = new BitmapData(200, 120, false, 0);
    bd.draw(this);
    var opaque:Array = [], mapped:Array = [];
    for (var i:int = 0; i < 4; i++) {
      if (i < 3) opaque.push(hex(bd.getPixel(20 + i * 8 + 4, 24)));
      mapped.push(hex(bd.getPixel(20 + i * 8 + 4, 64)));
    }
    trace("tag 20, 32-bit: " + opaque.join(" "));
    trace("tag 36, mapped: " + mapped.join(" "));
    stop();
  }
}
}
