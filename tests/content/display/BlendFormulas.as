package {
import tevix.display.*;
// Each separable blend mode of an opaque colour drawn over an opaque one,
// channel by channel, against the blend formulas worked out here with
// div255(x) = (x + (x >> 8) + 1) >> 8 and
// R(f) = (f + ((f + 255) >> 8) + 256) >> 8 (source and destination alpha
// 255, so the alpha terms drop out); then a half-transparent source
// (alpha 128, channels 0 or 255, premultiplied exactly to 0 or 128) over an
// opaque destination, with the alpha terms in.
public class BlendFormulas extends Sprite {
  private static function div255(x:int):int { return (x + (x >> 8) + 1) >> 8; }
  private static function R(f:int):int { return (f + ((f + 255) >> 8) + 256) >> 8; }
  private static function light(s:int, d:int, test:int):int {
    return (127 < test) ? s + d - R(255 * (255 - s) + d * (2 * s - 255)) : div255(2 * s * d);
  }
  // Source s premultiplied with alpha sa over an opaque destination d.
  private static function wantHalf(mode:String, s:int, sa:int, d:int):int {
    switch (mode) {
      case "multiply": return div255(s * d + d * (255 - sa));
      case "screen": return div255((s + d) * 255 - s * d);
      case "lighten": return Math.max(d, s + div255(d * (255 - sa)));
      case "darken": return Math.min(d, s + div255(d * (255 - sa)));
      case "difference": return div255((s + d) * 255 - 2 * Math.min(sa * d, 255 * s));
      case "add": return Math.min(255, s + d);
      case "subtract": return Math.max(0, d - s);
      case "invert": return div255((sa + d) * 255 - 2 * sa * d);
    }
    return -1;
  }
  private static function want(mode:String, s:int, d:int):int {
    switch (mode) {
      case "multiply": return div255(s * d);
      case "screen": return div255((s + d) * 255 - s * d);
      case "lighten": return Math.max(s, d);
      case "darken": return Math.min(s, d);
      case "difference": return div255((s + d) * 255 - 2 * Math.min(255 * d, 255 * s));
      case "add": return Math.min(255, s + d);
      case "subtract": return Math.max(0, d - s);
      case "invert": return div255((255 + d) * 255 - 2 * 255 * d);
      case "overlay": return light(s, d, d);
      case "hardlight": return light(s, d, s);
    }
    return -1;
  }

  public function BlendFormulas() {
    var pairs:Array = [[200, 60], [100, 180], [50, 240], [0, 255], [255, 128], [128, 127], [127, 128], [1, 254]];
    for each (var mode:String in ["multiply", "screen", "lighten", "darken", "difference", "add", "subtract", "invert",
                                  "overlay", "hardlight"]) {
      var wrong:Array = [];
      for (var i:int = 0; i < pairs.length; i += 3) {
        var p:Array = [pairs[i], pairs[(i + 1) % pairs.length], pairs[(i + 2) % pairs.length]];
        var s:uint = (p[0][0] << 16) | (p[1][0] << 8) | p[2][0];
        var d:uint = (p[0][1] << 16) | (p[1][1] << 8) | p[2][1];
        var into:BitmapData = new BitmapData(1, 1, false, d);
        into.draw(new BitmapData(1, 1, false, s), null, null, mode);
        var got:uint = into.getPixel(0, 0);
        for (var c:int = 0; c < 3; c++) {
          var g:int = (got >> (16 - 8 * c)) & 0xFF, w:int = want(mode, p[c][0], p[c][1]);
          if (g != w) wrong.push(p[c][0] + " over " + p[c][1] + " gave " + g + " for " + w);
        }
      }
      trace(mode + ": " + (wrong.length ? wrong.join(", ") : "ok"));
    }
    for each (mode in ["multiply", "screen", "lighten", "darken", "difference", "add", "subtract", "invert"]) {
      wrong = [];
      var under:BitmapData = new BitmapData(1, 1, false, 0x3CB4F0);
      under.draw(new BitmapData(1, 1, true, 0x80FF00FF), null, null, mode);
      got = under.getPixel(0, 0);
      var src:Array = [128, 0, 128], dst:Array = [0x3C, 0xB4, 0xF0];
      for (c = 0; c < 3; c++) {
        g = (got >> (16 - 8 * c)) & 0xFF;
        w = wantHalf(mode, src[c], 128, dst[c]);
        if (g != w) wrong.push(src[c] + " over " + dst[c] + " gave " + g + " for " + w);
      }
      trace(mode + " at half alpha: " + (wrong.length ? wrong.join(", ") : "ok"));
    }
  }
}
}
