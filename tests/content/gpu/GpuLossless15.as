// movie: built
// render-mode: cpu
// qel: --frames 3
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;

// A 15-bit lossless bitmap (block v of each row holds level v of one
// channel) drawn by a smoothed fill at half size, flat and as a 3D plane,
// with quality high (bilinear samples) and best (the footprint averaged):
// each level takes the 5-bit widening table's value (0 15 23 ... 95 95
// 111 ... 223 223 239 247 255), whichever sampler draws it.
public class GpuLossless15 extends MovieClip {
  private static const CHANNELS:Array = ["red", "green", "blue"];

  public function GpuLossless15() {
    getChildByName("plane").z = 1;
    addFrameScript(1, report);
  }

  private function levels(bd:BitmapData, top:int):void {
    for (var r:int = 0; r < 3; r++) {
      var out:Array = [];
      for (var v:int = 0; v < 32; v++) {
        // Inside block v (4 x 4 device pixels from (20, top)), a row above
        // its middle: the plane's picture shows the bitmap a little below
        // half size, from its half-size level, whose pixel centres sit half
        // a bitmap pixel off the full picture's, so once projected the
        // middle row takes a little of the next channel's row.
        var p:uint = bd.getPixel(20 + v * 4 + 2, top + r * 4 + 1);
        out.push((p >> (16 - 8 * r)) & 255);
      }
      trace("  " + CHANNELS[r] + ": " + out.join(" "));
    }
  }

  private function report():void {
    for each (var quality:String in ["high", "best"]) {
      var bd:BitmapData = new BitmapData(180, 90, false, 0xffffff);
      bd.drawWithQuality(this, null, null, null, null, false, quality);
      trace("quality " + quality + ", flat, half size, smoothed");
      levels(bd, 20);
      trace("quality " + quality + ", 3D plane, half size, smoothed");
      levels(bd, 60);
    }
    stop();
  }
}
}
