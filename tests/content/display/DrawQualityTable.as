package {
import tevix.display.*;
import tevix.geom.*;
// drawWithQuality at each quality, read back pixel by pixel and checked
// against values worked out from the rules:
// - a 1-pixel checkerboard and a grey ramp (4 levels a pixel) shrunk to a
//   quarter: "best" smooths and averages the whole footprint of a shrunk
//   bitmap (the checker's cells to 127.5, the ramp's four pixels to their
//   mean); the others, unsmoothed, show one source pixel each;
// - an edge through the middle of a pixel between a white and a black fill
//   of a shape: "low" is aliased, the others cover it half, which averages
//   to 127.5, except the linear ones, which average the samples in linear
//   light: sRGB(mean of linear(255) and linear(0)) = 187.5;
// - a white bitmap drawn half a pixel right over black: its edges cover
//   their pixels half (127.5) at every quality but "low", the linear ones
//   too, since the one fill has nothing to average but its coverage of the
//   pixels there.
public class DrawQualityTable extends Sprite {
  private static const QUALITIES:Array = ["low", "medium", "high", "best", "8x8", "16x16", "8x8linear", "16x16linear"];

  private static function toLinear(v:Number):Number {
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
  }
  private static function fromLinear(x:Number):Number {
    return 255 * (x <= 0.003130805 ? 12.92 * x : 1.055 * Math.pow(x, 1 / 2.4) - 0.055);
  }
  private static function check(got:Number, want:Number, tolerance:Number):String {
    return Math.abs(got - want) <= tolerance ? "ok" : "off (" + got + " for " + want + ")";
  }
  private static function isSource(got:Number, values:Array):String {
    return values.indexOf(got) >= 0 ? "ok" : "off (" + got + " not of " + values.join("/") + ")";
  }

  public function DrawQualityTable() {
    var checker:BitmapData = new BitmapData(16, 16, false, 0);
    for (var y:int = 0; y < 16; y++)
      for (var x:int = 0; x < 16; x++)
        if ((x + y) % 2 == 1) checker.setPixel(x, y, 0xFFFFFF);
    var ramp:BitmapData = new BitmapData(64, 1, false, 0);
    for (x = 0; x < 64; x++) ramp.setPixel(x, 0, (4 * x) * 0x010101);
    var edge:Shape = new Shape();
    edge.graphics.beginFill(0);
    edge.graphics.drawRect(0, 0, 8, 4);
    edge.graphics.beginFill(0xFFFFFF);
    edge.graphics.drawRect(0, 0, 2.5, 4);
    var white:BitmapData = new BitmapData(4, 4, false, 0xFFFFFF);

    var half:Number = 127.5;
    var halfLinear:Number = fromLinear((toLinear(255) + toLinear(0)) / 2);
    for each (var q:String in QUALITIES) {
      var best:Boolean = q == "best";
      var linear:Boolean = q.indexOf("linear") > 0;
      var lines:Array = [];

      var c:BitmapData = new BitmapData(4, 4, false, 0xFF0000);
      c.drawWithQuality(checker, new Matrix(0.25, 0, 0, 0.25), null, null, null, false, q);
      var cv:Number = c.getPixel(1, 2) & 0xFF;
      lines.push("checker " + (best ? check(cv, half, 1) : isSource(cv, [0, 255])));

      var r:BitmapData = new BitmapData(16, 1, false, 0xFF0000);
      r.drawWithQuality(ramp, new Matrix(0.25, 0, 0, 1), null, null, null, false, q);
      var k:int = 5, rv:Number = r.getPixel(k, 0) & 0xFF;
      lines.push("ramp " + (best ? check(rv, 16 * k + 6, 1) : isSource(rv, [16 * k, 16 * k + 4, 16 * k + 8, 16 * k + 12])));

      var wantEdge:Number = linear ? halfLinear : half;
      var s:BitmapData = new BitmapData(8, 4, false, 0);
      s.drawWithQuality(edge, null, null, null, null, false, q);
      var sv:Number = s.getPixel(2, 1) & 0xFF;
      var inside:String = (s.getPixel(1, 1) == 0xFFFFFF && s.getPixel(3, 1) == 0) ? "" : " (inside and outside wrong)";
      lines.push("shape edge " + (q == "low" ? isSource(sv, [0, 255]) : check(sv, wantEdge, 1)) + inside);

      var b:BitmapData = new BitmapData(8, 4, false, 0);
      b.drawWithQuality(white, new Matrix(1, 0, 0, 1, 0.5, 0), null, null, null, false, q);
      var bv:Number = b.getPixel(0, 1) & 0xFF, bw:Number = b.getPixel(4, 1) & 0xFF;
      lines.push("bitmap edges " + (q == "low" ? isSource(bv, [0, 255]) + " " + isSource(bw, [0, 255])
                                             : check(bv, half, 1) + " " + check(bw, half, 1)) +
                 (b.getPixel(2, 1) == 0xFFFFFF ? "" : " (inside wrong)"));
      trace(q + ": " + lines.join(", "));
    }
    try {
      c.drawWithQuality(checker, null, null, null, null, false, "32x32");
    } catch (e:ArgumentError) {
      trace("32x32: " + e.errorID);
    }
  }
}
}
