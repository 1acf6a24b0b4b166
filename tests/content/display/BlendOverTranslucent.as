package {
import tevix.display.*;
// Separable blend modes of a translucent source over a translucent
// destination (both premultiplied in the BitmapData), where the alpha terms
// of every formula count: A(sa, da) = sa + div255(da x (255 - sa)) for the
// separable modes, min(255, sa + da) for add and subtract. The pixels are
// premultiplied when stored (round(c x a / 255)) and read back through
// getPixel32's (c x floor(65280 / a) + 127) >> 8.
public class BlendOverTranslucent extends Sprite {
  private static function div255(x:int):int { return (x + (x >> 8) + 1) >> 8; }
  private static function R(f:int):int { return (f + ((f + 255) >> 8) + 256) >> 8; }
  private static function pre(c:int, a:int):int { var x:int = c * a; return (x + ((x + 127) >> 8) + 128) >> 8; }
  private static function unpre(c:int, a:int):int { return a == 255 ? c : (c * int(65280 / a) + 127) >> 8; }
  private static function sep(sa:int, da:int):int { return da == 255 ? 255 : sa + div255(da * (255 - sa)); }
  private static function channel(mode:String, s:int, sa:int, d:int, da:int):int {
    switch (mode) {
      case "multiply": return div255(s * (255 - da) + s * d + d * (255 - sa));
      case "screen": return div255((s + d) * 255 - s * d);
      case "lighten": return Math.max(d + div255(s * (255 - da)), s + div255(d * (255 - sa)));
      case "darken": return Math.min(d + div255(s * (255 - da)), s + div255(d * (255 - sa)));
      case "difference": return div255((s + d) * 255 - 2 * Math.min(sa * d, da * s));
      case "add": return Math.min(255, s + d);
      case "subtract": return Math.max(0, d - s);
      case "invert": return div255((sa + d) * 255 - 2 * sa * d);
      case "overlay":
      case "hardlight":
        var upper:Boolean = mode == "overlay" ? (da >> 1) < d : (sa >> 1) < s;
        if (upper) return s + d - R(da * (sa - s) + d * (2 * s - sa));
        return div255(d * (255 - sa) + s * (2 * d - da + 255));
    }
    return -1;
  }
  public function BlendOverTranslucent() {
    // [source ARGB, destination ARGB], straight colours.
    var pairs:Array = [[0xC0FF8020, 0x80FF4000], [0x40206080, 0xC0A0FF10], [0xFF10E070, 0x6033CC99],
                       [0x80FFFFFF, 0x80000000], [0x20FF0000, 0xF000FF00]];
    for each (var mode:String in ["multiply", "screen", "lighten", "darken", "difference", "add", "subtract",
                                  "invert", "overlay", "hardlight"]) {
      var wrong:Array = [];
      for each (var p:Array in pairs) {
        var src:uint = p[0], dst:uint = p[1];
        var sa:int = src >>> 24, da:int = dst >>> 24;
        var into:BitmapData = new BitmapData(1, 1, true, dst);
        into.draw(new BitmapData(1, 1, true, src), null, null, mode);
        var got:uint = into.getPixel32(0, 0);
        var a:int = (mode == "add" || mode == "subtract") ? Math.min(255, sa + da) : sep(sa, da);
        var want:uint = uint(a) << 24;
        for (var k:int = 16; k >= 0; k -= 8) {
          var c:int = channel(mode, pre((src >> k) & 0xFF, sa), sa, pre((dst >> k) & 0xFF, da), da);
          want |= uint(unpre(Math.min(255, c), a)) << k;
        }
        if (got != want) wrong.push(src.toString(16) + " over " + dst.toString(16) + " gave " + got.toString(16) +
                                    " for " + want.toString(16));
      }
      trace(mode + ": " + (wrong.length ? wrong.join(", ") : "ok"));
    }
  }
}
}
