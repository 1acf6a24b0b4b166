package {
import tevix.display.*;
import tevix.geom.*;
// Stroke outlines measured by their area (the coverage of a white stroke
// summed over a transparent bitmap drawn at 16x16, over 255), each within one
// pixel of the figure worked out from the geometry:
// - a 40-pixel line 10 wide: no caps 40 x 10 = 400; square caps add half the
//   width at each end, 50 x 10 = 500; round caps two half discs of radius 5,
//   400 + 25 pi = 478.5 (four quadratic pieces a half circle, a quarter pixel
//   more);
// - a right-angled corner of two such 40-pixel lines, no caps: the two
//   rectangles overlap in 5 x 5 and leave the outer 5 x 5 corner square, 775;
//   a miter fills that square (800), a bevel half of it (787.5), a round
//   joint a quarter disc (775 + 25 pi / 4 = 794.6);
// - the corner's miter reaches 5 sqrt 2 = 7.07 from the joint: limits of
//   1.5 and 2 keep it whole (800); a limit of 1.2 cuts it square to the
//   bisector at 6, taking off the triangle of legs 5 - (6 sqrt 2 - 5) =
//   1.515 (798.85); a limit of 1 cuts at 5 (795.7), and 0.5 counts as 1;
// - a closed 50 x 50 square of such lines: 60 x 60 - 40 x 40 = 2000 with
//   miters, four half corners less (1950) with bevels;
// - a hairline (thickness 0, or a negative one) is one pixel wide whatever the
//   scale: 40 pixels long 40, 28 pixels drawn 5 times larger 140;
// - a segment of no length draws nothing, whatever its caps.
// Without anti-aliasing (low quality) lines of three pixels or fewer are
// bands of whole pixels moved off the line by the sign of its direction: one
// pixel lies on the side of larger coordinates (row or column 10 for a line
// along 10); the 2-pixel width comes to one device unit there (the width
// through the 1/20 matrix: the length of (2, 2), 2.83, truncated to 2, times
// 1/sqrt 2, 1); three pixels lie 2 before and 1 after the line for a line
// to the left or down (rows or columns 8 to 10), 1 before and 2 after for
// one to the right or up (9 to 11).
public class StrokeCapsAndJoins extends Sprite {
  private static function area(s:Shape, m:Matrix = null):Number {
    var b:BitmapData = new BitmapData(200, 120, true, 0);
    b.drawWithQuality(s, m, null, null, null, false, "16x16");
    var t:Number = 0;
    for (var y:int = 0; y < 120; y++)
      for (var x:int = 0; x < 200; x++) t += b.getPixel32(x, y) >>> 24;
    return t / 255;
  }
  private static function line(w:Number, caps:String, joints:String, pts:Array, miter:Number = 3):Shape {
    var s:Shape = new Shape();
    s.graphics.lineStyle(w, 0xFFFFFF, 1, false, "normal", caps, joints, miter);
    s.graphics.moveTo(pts[0], pts[1]);
    for (var i:int = 2; i < pts.length; i += 2) s.graphics.lineTo(pts[i], pts[i + 1]);
    return s;
  }
  private static function near(got:Number, want:Number):String {
    return Math.abs(got - want) <= 1 ? "ok" : "off (" + Math.round(got * 10) / 10 + " for " + want + ")";
  }
  private static function band(w:Number, pts:Array, vertical:Boolean):String {
    var b:BitmapData = new BitmapData(20, 20, true, 0);
    b.drawWithQuality(line(w, "none", "round", pts), null, null, null, null, false, "low");
    var lit:Array = [];
    for (var i:int = 6; i < 14; i++)
      if ((vertical ? b.getPixel32(i, 10) : b.getPixel32(10, i)) >>> 24) lit.push(i);
    return lit.join(",");
  }
  public function StrokeCapsAndJoins() {
    var straight:Array = [20, 20, 60, 20], corner:Array = [10, 50, 50, 50, 50, 10];
    var square:Array = [30, 30, 80, 30, 80, 80, 30, 80, 30, 30];
    trace("caps: none " + near(area(line(10, "none", "round", straight)), 400) +
          ", square " + near(area(line(10, "square", "round", straight)), 500) +
          ", round " + near(area(line(10, "round", "round", straight)), 478.5));
    trace("joints: miter " + near(area(line(10, "none", "miter", corner)), 800) +
          ", bevel " + near(area(line(10, "none", "bevel", corner)), 787.5) +
          ", round " + near(area(line(10, "none", "round", corner)), 794.6));
    var limits:Array = [[0.5, 795.7], [1, 795.7], [1.2, 798.85], [1.5, 800], [2, 800]];
    for each (var l:Array in limits)
      trace("miter limit " + l[0] + ": " + near(area(line(10, "none", "miter", corner, l[0])), l[1]));
    trace("closed square: miter " + near(area(line(10, "none", "miter", square)), 2000) +
          ", bevel " + near(area(line(10, "none", "bevel", square)), 1950));
    trace("hairline: " + near(area(line(0, "none", "round", straight)), 40) +
          ", negative " + near(area(line(-3, "none", "round", straight)), 40) +
          ", scaled " + near(area(line(0, "none", "round", [2, 4, 30, 4]), new Matrix(5, 0, 0, 5)), 140));
    trace("no length: round " + area(line(10, "round", "round", [50, 50, 50, 50])) +
          ", square " + area(line(10, "square", "round", [50, 50, 50, 50])));
    for each (var w:Number in [0, 1, 2, 3])
      trace("low " + w + ": right " + band(w, [2, 10, 18, 10], false) + ", left " + band(w, [18, 10, 2, 10], false) +
            ", down " + band(w, [10, 2, 10, 18], true) + ", up " + band(w, [10, 18, 10, 2], true));
  }
}
}
