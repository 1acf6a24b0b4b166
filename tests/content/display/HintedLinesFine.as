package {
import tevix.display.*;
import tevix.geom.*;
// Pixel-hinted vertical lines at x = 20.3 drawn at 4, 8 and 16 units a
// pixel, read across row 10: a hinted line's width comes to a whole number
// of pixels p (the width through the 1/20 matrix: 20 w twips at f/20 give
// f w on both axes, the length truncated, times 46341/65536 rounded, at
// least f, then rounded down to a multiple of f) and it covers whole pixels
// only: an odd p lies on the pixel centre 20.5 (pixels 20 - (p - 1)/2 up to
// 20 + (p - 1)/2), an even p on the pixel edge 20 (pixels 20 - p/2 up to
// 19 + p/2), at every factor. At 8 units 7 pixels give 56 (pixels 17..23);
// at 16 units 14 pixels lose a unit to the truncation (316 * 46341 / 65536
// = 223) and come to 13 (14..26), 15 pixels stay 15 (13..27).
public class HintedLinesFine extends Sprite {
  private static function across(width:Number, quality:String):String {
    var s:Shape = new Shape();
    s.graphics.lineStyle(width, 0xFFFFFF, 1, true, "normal", "none");
    s.graphics.moveTo(20.3, 2);
    s.graphics.lineTo(20.3, 30);
    var b:BitmapData = new BitmapData(40, 32, true, 0);
    b.drawWithQuality(s, null, null, null, null, false, quality);
    var first:int = -1, last:int = -1, partial:Array = [];
    for (var x:int = 0; x < 40; x++) {
      var a:int = b.getPixel32(x, 10) >>> 24;
      if (a == 0) continue;
      if (first < 0) first = x;
      last = x;
      if (a != 255) partial.push(x + ":" + a);
    }
    return first + ".." + last + (partial.length ? " partly " + partial.join(" ") : " whole");
  }

  public function HintedLinesFine() {
    for each (var q:String in ["high", "8x8", "16x16"]) {
      var row:Array = [];
      for each (var w:Number in [1, 2, 7, 8, 9, 14, 15, 16]) row.push("w" + w + " " + across(w, q));
      trace(q + ": " + row.join(", "));
    }
  }
}
}
