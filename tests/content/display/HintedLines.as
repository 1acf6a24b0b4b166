package {
import tevix.display.*;
// Vertical lines 10 pixels long at x = 5.3 (21 units at 4 units a pixel,
// "high"), read across row 5 from pixel 2 to 8:
// - hinted, 2 pixels (8 units): onto a pixel edge, (21 + 2) & ~3 = 20 units
//   = 5.0, covering pixels 4 and 5 whole;
// - hinted, 1 pixel (4 units): onto a pixel centre, (21 & ~3) | 2 = 22
//   units = 5.5, covering pixel 5 whole;
// - hinted, 5 pixels (20 units, an odd number of pixels): onto the centre
//   5.5, covering pixels 3 to 7 whole (widths are whole pixels: 1.5 is 2);
// - unhinted, 2 pixels: a straight vertical line of 8 units longer than 12
//   units is snapped to the edge as well;
// - unhinted, 5 pixels: not snapped, 11 to 31 units: pixel 2 a quarter
//   covered (63 or 64), 3 to 6 whole, pixel 7 three quarters (191 or 192).
public class HintedLines extends Sprite {
  private static function across(width:Number, hinted:Boolean):String {
    var s:Shape = new Shape();
    s.graphics.lineStyle(width, 0xFFFFFF, 1, hinted, "normal", "none");
    s.graphics.moveTo(5.3, 0);
    s.graphics.lineTo(5.3, 10);
    var b:BitmapData = new BitmapData(10, 10, false, 0);
    b.drawWithQuality(s, null, null, null, null, false, "high");
    var a:Array = [];
    for (var x:int = 2; x < 9; x++) a.push(b.getPixel(x, 5) & 0xFF);
    return a.join(" ");
  }

  public function HintedLines() {
    trace("hinted 2: " + across(2, true));
    trace("hinted 1: " + across(1, true));
    trace("hinted 5: " + across(5, true));
    trace("hinted 1.5: " + across(1.5, true));
    trace("unhinted 2: " + across(2, false));
    var wide:Array = across(5, false).split(" ");
    var q:int = int(wide[0]), t:int = int(wide[5]);
    trace("unhinted 5: pixel 2 " + (q == 63 || q == 64 ? "a quarter" : String(q)) + ", " + wide.slice(1, 5).join(" ") +
          ", pixel 7 " + (t == 191 || t == 192 ? "three quarters" : String(t)) + ", " + wide[6]);
  }
}
}
