package {
import tevix.display.*;
import tevix.geom.*;
import tevix.filters.BlurFilter;
import tevix.filters.ColorMatrixFilter;
import tevix.filters.ConvolutionFilter;
// The arithmetic of three filters through applyFilter, every value from a
// restatement of their rules:
// blur: one opaque pixel in a transparent row at sizes 2, 3, 4, 5.5
// (quality 1), 4 (quality 2) and 7.25 (quality 3): the fractional box
// kernel (full weight e, edge weight l, sums times floor(2^24 / total) + 1
// shifted by 24) repeated per pass; generateFilterRect at every quality:
// the reach (lrint(max(b', 1) x the float pass multiplier + 1) >> 1);
// colour matrix: the path prepare chooses (alpha-only for m18 in 0..1,
// 11-bit fixed point unless a row's sums pass 32000, else double) with its
// clamps (fixed alpha above 522239 is 255, at most 254 below), and the
// colour T of a fully transparent pixel from the offsets;
// convolution: single-precision sums of straight colour, bias - 0.499,
// rounding to nearest even; an even 2 x 1 and 4 x 4 kernel, divisor 0 as 1,
// clamped edges and an outside colour with its own alpha, preserveAlpha.
public class FilterArithmetic extends Sprite {
  private function blur():void {
    var src:BitmapData = new BitmapData(21, 1, true, 0);
    src.setPixel32(10, 0, 0xFFFF8040);
    for each (var c:Array in [[2, 1], [3, 1], [4, 1], [5.5, 1], [4, 2], [7.25, 3]]) {
      var dst:BitmapData = new BitmapData(21, 1, true, 0);
      dst.applyFilter(src, src.rect, new Point(0, 0), new BlurFilter(c[0], 0, c[1]));
      var s:Array = [];
      for (var x:int = 0; x < 21; x++) s.push(dst.getPixel32(x, 0).toString(16));
      trace(s.join(" "));
    }
    for (var q:int = 0; q < 16; q++) {
      var r:Rectangle = new BitmapData(10, 10).generateFilterRect(new Rectangle(0, 0, 10, 10), new BlurFilter(4, 9.5, q));
      trace("rect " + q + ": " + r.x + " " + r.y + " " + r.width + " " + r.height);
    }
  }
  private function colourMatrix():void {
    var mats:Array = [
 [0.3086,0.6094,0.082,0,0, 0.3086,0.6094,0.082,0,0, 0.3086,0.6094,0.082,0,0, 0,0,0,1,0],
 [1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,1.5,0],
 [1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,0.5,0],
 [9,8,0,0,-20.5, 0,1,0,0,10, 0,0,-1,0,255, 0,0,0,0.99,3],
 [0,0,0,0,255, 0,0,0,0,0, 0,0,0,0,0, 0,0,0,0,255],
 [0.5,0.25,0,0.1,2.5, 0,1,0,0,0, 0.2,0.2,0.2,0,-1.5, 0,0,0,1,-1]];
    var pix:Array = [0x80FF4020, 0x00000000, 0xFF102030, 0xC8FFFFFF, 0x01FFFFFF];
    var src:BitmapData = new BitmapData(5, 1, true, 0);
    for (var i:int = 0; i < 5; i++) src.setPixel32(i, 0, pix[i]);
    for each (var m:Array in mats) {
      var d:BitmapData = new BitmapData(5, 1, true, 0);
      d.applyFilter(src, src.rect, new Point(), new ColorMatrixFilter(m));
      var s:Array = [];
      for (i = 0; i < 5; i++) s.push(d.getPixel32(i, 0).toString(16));
      trace(s.join(" "));
    }
  }
  private function convolution():void {
    var src:Array = [0x80FF4020, 0xFF102030, 0x40FFFFFF, 0x00000000, 0xC0336699,
       0xFF000000, 0x7F7F7F7F, 0xFFFFFFFF, 0x20204060, 0xFFAA5511,
       0x01FFFFFF, 0xFF0000FF, 0x80808080, 0xFF00FF00, 0xE0123456];
    var s:BitmapData = new BitmapData(5, 3, true, 0);
    for (var i:int = 0; i < 15; i++) s.setPixel32(i % 5, int(i / 5), src[i]);
    var fs:Array = [
      new ConvolutionFilter(2, 1, [1, 1], 2, 0, true, true),
      new ConvolutionFilter(3, 3, [0, 0, 0, 0, 1, 0, 0, 0, 0], 1, 0, true, true),
      new ConvolutionFilter(3, 3, [1, 2, 1, 2, 4, 2, 1, 2, 1], 16, 0, false, false, 0x00FF00, 1),
      new ConvolutionFilter(4, 4, [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2], 0, 10.5, false, true),
      new ConvolutionFilter(3, 1, [-1, 3, -1], 1, 0.75, false, false, 0x00FFFF, 0.5)];
    for each (var f:ConvolutionFilter in fs) {
      var d:BitmapData = new BitmapData(5, 3, true, 0);
      d.applyFilter(s, s.rect, new Point(), f);
      var o:Array = [];
      for (i = 0; i < 15; i++) o.push(d.getPixel32(i % 5, int(i / 5)).toString(16));
      trace(o.join(" "));
    }
  }
  public function FilterArithmetic() {
    blur();
    colourMatrix();
    convolution();
  }
}
}
