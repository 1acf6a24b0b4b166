// swf-version: 13
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;

// The BitmapData sizes content of SWF 13 and later may make: up to
// 107374182 pixels a side and fewer than 536870912 pixels, else the SWF 10
// rule (below 8192 a side and 16777216 pixels); zero and negative sizes
// are refused (2015). BitmapSizesOld shows the older rules.
public class BitmapSizes extends Sprite {
  public function BitmapSizes() {
    sizes([[8192, 1], [16384, 2], [1, 20000], [4097, 2], [0, 1], [1, -1], [107374183, 1], [23171, 23171]]);
  }

  public static function sizes(list:Array):void {
    for each (var s:Array in list) {
      try {
        var b:BitmapData = new BitmapData(s[0], s[1], false);
        trace(s[0] + "x" + s[1] + ": " + b.width + "x" + b.height);
        b.dispose();
      } catch (e:Error) {
        trace(s[0] + "x" + s[1] + ": " + e.name + " " + e.errorID);
      }
    }
  }
}
}
