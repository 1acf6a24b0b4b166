package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// A 3 x 1 box convolution (divisor 3, bias 0) over three translucent
// pixels, in the four combinations of preserveAlpha and clamp: clamped
// edges repeat the end pixels, unclamped ones read the filter colour
// 0x00FFFF at alpha 0.5 (byte 127) as it is; preserveAlpha keeps each
// source pixel's alpha, otherwise alpha is convolved with the colours
// (round-to-even of the sum / 3 - 0.499). Colours read back through the
// premultiplied store.
public class ConvolutionAlphaEdges extends Sprite {
  private static function hex(v:uint):String { var s:String = v.toString(16); while (s.length < 8) s = "0" + s; return s; }
  public function ConvolutionAlphaEdges() {
    var src:BitmapData = new BitmapData(3, 1, true, 0);
    src.setPixel32(0, 0, 0x40FF0000); src.setPixel32(1, 0, 0xFF00FF00); src.setPixel32(2, 0, 0x800000FF);
    for each (var pa:Boolean in [true, false]) for each (var cl:Boolean in [true, false]) {
      var d:BitmapData = new BitmapData(3, 1, true, 0x12345678);
      d.applyFilter(src, src.rect, new Point(0, 0), new ConvolutionFilter(3, 1, [1, 1, 1], 3, 0, pa, cl, 0x00FFFF, 0.5));
      var a:Array = []; for (var x:int = 0; x < 3; x++) a.push(hex(d.getPixel32(x, 0)));
      trace("preserveAlpha " + pa + " clamp " + cl + ": " + a.join(" "));
    }
  }
}
}
