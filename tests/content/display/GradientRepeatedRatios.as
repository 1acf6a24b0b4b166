package {
import tevix.display.*;
import tevix.geom.*;
// Ramp entries move on by one stop per entry. Stops repeated at one ratio
// (a hard edge at 128) hold the first colour for one more entry: entry 129
// is the empty segment's start colour (red), 130 on are blue, the same
// ramp as stops at 129 and 130. A ratio lower than the one before (200 then
// 100) makes entry 201 the empty segment's start (red) and 202 the segment
// 100..255 (blue): the ramp of stops at 201 and 202. Each pair is drawn
// over the same 256-pixel box and compared pixel for pixel, at a factor
// that reads the integer ramp and at one that reads the float ramp.
public class GradientRepeatedRatios extends Sprite {
  private static function draw(ratios:Array, q:String):BitmapData {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(256, 4);
    s.graphics.beginGradientFill("linear", [0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF], [1, 1, 1, 1], ratios, m);
    s.graphics.drawRect(0, 0, 256, 4);
    var b:BitmapData = new BitmapData(256, 4, false, 0);
    b.drawWithQuality(s, null, null, null, null, false, q);
    return b;
  }
  private static function same(a:Array, b:Array, q:String):String {
    var x:BitmapData = draw(a, q), y:BitmapData = draw(b, q);
    var blue:int = 0;
    for (var i:int = 0; i < 256; i++) {
      if (x.getPixel(i, 1) != y.getPixel(i, 1))
        return "differs at " + i + ": " + x.getPixel(i, 1).toString(16) + " for " + y.getPixel(i, 1).toString(16);
      if (x.getPixel(i, 1) == 0xFF) blue++;
    }
    return "same (" + (blue > 0 && blue < 256 ? "edge inside" : "no edge") + ")";
  }
  public function GradientRepeatedRatios() {
    for each (var q:String in ["low", "best"]) {
      trace(q + " repeated: " + same([0, 128, 128, 255], [0, 129, 130, 255], q));
      trace(q + " falling: " + same([0, 200, 100, 255], [0, 201, 202, 255], q));
    }
  }
}
}
