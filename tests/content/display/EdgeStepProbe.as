package {
import tevix.display.*;
// A strip whose left side runs from (0.75, 0) to (0.5, 0.5) pixels, drawn at
// 4 samples a pixel ("high" and "best"), where its corners lie on whole
// samples: (3, 0) to (2, 2). The side crosses the second sample row at 2.5
// samples: content from version 13 steps edges in float and rounds that half
// to even (2: three of pixel 0's sixteen samples covered, alpha
// 3 x 255 / 16 = 0x2f), older content in 16.16 fixed point, halves up (3:
// two samples, 0x1f). Pixel 1 is half covered (8 samples, 0x7f) either way.
public class EdgeStepProbe {
  public static function run():void {
    var s:Shape = new Shape();
    s.graphics.beginFill(0x0000ff);
    s.graphics.moveTo(0.75, 0); s.graphics.lineTo(10, 0); s.graphics.lineTo(10, 0.5);
    s.graphics.lineTo(0.5, 0.5); s.graphics.lineTo(0.75, 0);
    s.graphics.endFill();
    for each (var q:String in ["high", "best"]) {
      var b:BitmapData = new BitmapData(4, 2, true, 0);
      b.drawWithQuality(s, null, null, null, null, false, q);
      trace(q, b.getPixel32(0, 0).toString(16), b.getPixel32(1, 0).toString(16));
    }
  }
}
}
