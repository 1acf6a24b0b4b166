package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// Drop shadows and glows with their blurs, sub-pixel offsets, strengths,
// alphas and modes over a source of varied alpha, whole and with the result
// cut by a smaller destination above and left of it, every pixel read back:
// the source alpha (inverted inside for inner kinds) blurred as bytes, the
// offset sample's weights, strength times the sample coloured by the
// premultiplied colour, then composed by mode (outer with the object over
// it or hidden, knockout cutting the object's alpha out, inner tinting the
// object or masked by its alpha). Where the destination cuts the result,
// content of version 10 on takes the object's pixels from the cut source
// rectangle; earlier content from the uncut one. Gradient glows take their
// colour from the ramp of their stops at strength times the sample, their
// mask not inverted inside, "full" drawing the effect over the object.
// Bevels take the sample ahead of each pixel less the one behind it, the
// highlight for a positive difference and the shadow colour for a negative
// one; gradient bevels the ramp at half the difference above its middle.
public class ShadowBlurCases {
  private static function line(b:BitmapData, label:String):void {
    var s:Array = [];
    for (var y:int = 0; y < b.height; y++) for (var x:int = 0; x < b.width; x++) s.push(b.getPixel32(x, y).toString(16));
    trace(label + ": " + s.join(" "));
  }
  public static function run():void {
    var src:BitmapData = new BitmapData(9, 7, true, 0);
    var k:uint = 4242;
    for (var y:int = 1; y < 6; y++) for (var x:int = 1; x < 8; x++) {
      k = (k * 69069 + 1) >>> 0;
      src.setPixel32(x, y, (k & 7) == 0 ? 0 : (k >>> 4));
    }
    // distance, angle, colour, alpha, blurX, blurY, strength, quality, inner, knockout, hideObject
    var shadows:Array = [[4, 45, 0x102030, 0.8, 3, 2, 1, 1, false, false, false], [2.6, 160, 0xFF8000, 1, 2, 4.5, 2.5, 2, false, false, false],
      [3, 300, 0x00FF00, 0.5, 5, 3, 1.7, 1, false, true, false], [3.3, 20, 0x0000FF, 1, 2, 2, 3, 1, true, false, false],
      [1.5, 250, 0xFFFFFF, 0.9, 4, 4, 1, 3, true, true, false], [5, 90, 0x800080, 1, 1, 1, 1, 1, false, false, true],
      [2, 200, 0x336699, 0.7, 3, 3, 0.5, 2, true, false, true], [0, 0, 0xFF0000, 1, 6, 6, 2, 1, false, true, true]];
    // colour, alpha, blurX, blurY, strength, quality, inner, knockout
    var glows:Array = [[0xFF00FF, 1, 4, 3, 2, 1, false, false], [0x00FFFF, 0.6, 3, 5, 1.5, 2, true, false], [0xFFFF00, 1, 2, 2, 4, 1, false, true]];
    var stops:Array = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF], alphas:Array = [0, 0.2, 0.6, 1], ratios:Array = [0, 60, 190, 255];
    // distance, angle, blurX, blurY, strength, quality, type, knockout
    var gradients:Array = [[3, 30, 3, 3, 1, 1, "outer", false], [2.5, 120, 4, 2, 2, 2, "inner", false],
      [0, 0, 5, 5, 1.5, 1, "full", false], [2, 300, 2, 3, 1, 1, "outer", true], [3, 45, 3, 3, 3, 1, "inner", true],
      [1, 200, 3, 3, 1, 1, "full", true]];
    // distance, angle, highlight, its alpha, shadow, its alpha, blurX, blurY, strength, quality, type, knockout
    var bevels:Array = [[4, 45, 0xFFFFFF, 1, 0x000000, 1, 3, 3, 1, 1, "inner", false],
      [2.6, 160, 0xFF8000, 0.7, 0x0000FF, 0.9, 2, 4.5, 2.5, 2, "outer", false],
      [3, 300, 0x00FF00, 1, 0xFF00FF, 0.5, 5, 3, 1.7, 1, "full", false], [1.5, 20, 0xFFFF00, 1, 0x008080, 1, 2, 2, 3, 1, "inner", true],
      [2, 250, 0xFFFFFF, 0.9, 0x400000, 1, 4, 4, 1, 3, "outer", true], [3.5, 110, 0x80FF80, 1, 0x101010, 1, 1, 1, 1, 1, "full", true]];
    var bevelAlphas:Array = [1, 0.2, 0.6, 1];
    var gradientBevels:Array = [[3, 30, 3, 3, 1, 1, "inner", false], [2.5, 120, 4, 2, 2, 2, "outer", false],
      [2, 0, 5, 5, 1.5, 1, "full", false], [2, 300, 2, 3, 1, 1, "outer", true]];
    for each (var place:Array in [[20, 18, 4, 5], [8, 6, -3, -2]]) {
      for each (var c:Array in shadows) {
        var d:BitmapData = new BitmapData(place[0], place[1], true, 0xFF0000FF);
        d.applyFilter(src, src.rect, new Point(place[2], place[3]),
                      new DropShadowFilter(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10]));
        line(d, place.join(",") + " shadow " + c.join(","));
      }
      for each (var g:Array in glows) {
        var e:BitmapData = new BitmapData(place[0], place[1], true, 0x40FF0000);
        e.applyFilter(src, src.rect, new Point(place[2], place[3]), new GlowFilter(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]));
        line(e, place.join(",") + " glow " + g.join(","));
      }
      for each (var r:Array in gradients) {
        var f:BitmapData = new BitmapData(place[0], place[1], true, 0xFF0000FF);
        f.applyFilter(src, src.rect, new Point(place[2], place[3]),
                      new GradientGlowFilter(r[0], r[1], stops, alphas, ratios, r[2], r[3], r[4], r[5], r[6], r[7]));
        line(f, place.join(",") + " gradient " + r.join(","));
      }
      for each (var v:Array in bevels) {
        var h:BitmapData = new BitmapData(place[0], place[1], true, 0xFF0000FF);
        h.applyFilter(src, src.rect, new Point(place[2], place[3]),
                      new BevelFilter(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]));
        line(h, place.join(",") + " bevel " + v.join(","));
      }
      for each (var w:Array in gradientBevels) {
        var j:BitmapData = new BitmapData(place[0], place[1], true, 0xFF0000FF);
        j.applyFilter(src, src.rect, new Point(place[2], place[3]),
                      new GradientBevelFilter(w[0], w[1], stops, bevelAlphas, ratios, w[2], w[3], w[4], w[5], w[6], w[7]));
        line(j, place.join(",") + " gradient bevel " + w.join(","));
      }
    }
  }
}
}
