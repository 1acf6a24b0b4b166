package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// Shadows farther than 16384 pixels: the reach generateFilterRect reports
// follows the offset (distance x cos angle, distance x sin angle, whole
// pixels floored, y downward; the sine of 0 degrees is not quite 0 as the
// angle moves by 1.57079632, so 10^6 pixels at 0 degrees lift y by one),
// plus the blur's reach lrint((4 x 1 + 1) / 2) = 2 on the moved side; a
// bevel grows both sides by reach + |offset|.
public class FarShadowReach extends Sprite {
  public function FarShadowReach() {
    var b:BitmapData = new BitmapData(100, 100, true, 0);
    for each (var d:Number in [20000, 30000, 1e6, 1e8]) {
      trace(d + " at 0: " + b.generateFilterRect(b.rect, new DropShadowFilter(d, 0, 0, 1, 4, 4, 1, 1)));
      trace(d + " at 180: " + b.generateFilterRect(b.rect, new DropShadowFilter(d, 180, 0, 1, 4, 4, 1, 1)));
      trace(d + " bevel at 90: " + b.generateFilterRect(b.rect, new BevelFilter(d, 90, 0, 1, 0, 1, 4, 4, 1, 1, "outer")));
    }
  }
}
}
