package {
import tevix.display.*;
import tevix.geom.*;
// A black-to-white radial gradient over a 200-pixel box (ramp entry r is r
// per channel, entry 256 is 255), drawn over a larger rectangle at "high".
// A pixel's ratio r is the solution of |F + D / r| = 1 on the unit circle,
// with the focal point F = (o, 0), o the focal point ratio in 256ths of the
// radius (clamped to 250), and D the offset from F of the pixel's position
// (x - 100, y - 100) / 100: r = w + sqrt(t |D|^2 + w^2), t = 1 / (1 - o^2),
// w = t o D.x (o = 0: the distance from the centre). Its index is r x 256
// rounded (a padded centred gradient: the integer square root of the sum of
// the squared 1/256 steps); pad clamps it to 0..256, reflect folds it back
// on every odd 256, repeat keeps its low 8 bits. Read at (100, 100),
// (150, 100), (100, 30), (20, 100) and, padded, (300, 100), each within 2 of
// the value worked out. A gradient that spreads takes its box's translation
// 255 times in 1/256 units where a padded one takes it 256 times: its
// positions lie 1/256 of the radius further on (the box's centre, 100 pixels
// in, moves the ramp 100 / 256 pixels to the left).
// - no focal point: 0 128 180 205, 255 at (300, 100), padded; 1 129 178 204
//   reflected and repeated;
// - focal point 0.5 (o = 128/256): at the centre D = (-0.5, 0) and r = 1/3,
//   85; F itself is ratio 0 (2 spread, 1/256 past it); above and left of
//   the centre 183 222 padded, 182 221 spread;
// - focal point -0.5: 85 171 183 154 padded, 86 171 182 152 spread;
// - focal point 1 is held at 250/256: 126 62 190 230 padded, 126 61 189 230
//   spread; focal point ratios 1 and 3 (both clamped to 255 by the script
//   call) and 0.98 (250) draw the same pixels.
public class RadialGradientSpreads extends Sprite {
  private static const points:Array = [[100, 100], [150, 100], [100, 30], [20, 100], [300, 100]];
  private static function draw(spread:String, focal:Number):BitmapData {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(200, 200, 0, 0, 0);
    s.graphics.beginGradientFill("radial", [0, 0xFFFFFF], [1, 1], [0, 255], m, spread, "rgb", focal);
    s.graphics.drawRect(0, 0, 400, 300);
    var b:BitmapData = new BitmapData(400, 300, false, 0xFF0000);
    b.drawWithQuality(s, null, null, null, null, false, "high");
    return b;
  }
  private static function check(spread:String, focal:Number, want:Array):String {
    var b:BitmapData = draw(spread, focal);
    var out:Array = [];
    for (var i:int = 0; i < want.length; i++) {
      var got:int = b.getPixel(points[i][0], points[i][1]) & 0xFF;
      out.push(Math.abs(got - want[i]) <= 2 ? "ok" : got + " for " + want[i]);
    }
    return out.join(" ");
  }
  public function RadialGradientSpreads() {
    trace("centred pad: " + check("pad", 0, [0, 128, 180, 205, 255]));
    trace("centred reflect: " + check("reflect", 0, [1, 129, 178, 204]));
    trace("centred repeat: " + check("repeat", 0, [1, 129, 178, 204]));
    trace("focal 0.5 pad: " + check("pad", 0.5, [85, 0, 183, 222, 255]));
    trace("focal 0.5 reflect: " + check("reflect", 0.5, [85, 2, 182, 221]));
    trace("focal 0.5 repeat: " + check("repeat", 0.5, [85, 2, 182, 221]));
    trace("focal -0.5 pad: " + check("pad", -0.5, [85, 171, 183, 154, 255]));
    trace("focal -0.5 reflect: " + check("reflect", -0.5, [86, 171, 182, 152]));
    trace("focal -0.5 repeat: " + check("repeat", -0.5, [86, 171, 182, 152]));
    trace("focal 1 pad: " + check("pad", 1, [126, 62, 190, 230]));
    for each (var sp:String in ["reflect", "repeat"])
      trace("focal 1 " + sp + ": " + check(sp, 1, [126, 61, 189, 230]));
    var held:BitmapData = draw("pad", 0.98);
    trace("focal held: " + held.compare(draw("pad", 1)) + " " + held.compare(draw("pad", 3)));
  }
}
}
