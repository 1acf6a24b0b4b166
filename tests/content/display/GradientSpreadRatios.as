package {
import tevix.display.*;
import tevix.geom.*;
// A black-to-white linear gradient over a 256-pixel box, the shape drawn
// past it to 512 pixels: pixel x lies at ratio x + 0.5, and the ramp's
// entry r is r per channel (0 x (255 - r) + 255 x r, over 255). Beyond the
// box, pad holds 255, reflect maps ratio 300 to 255 - (300 & 0xff) = 211
// and repeat to 300 & 0xff = 44. Stops at 64 and 192 hold their colours
// below and above them. A radial gradient is its first colour at the
// centre and its last past the radius.
public class GradientSpreadRatios extends Sprite {
  private static function near(got:int, want:int):String {
    return Math.abs(got - want) <= 1 ? "ok" : "off (" + got + " for " + want + ")";
  }
  private static function linear(spread:String, ratios:Array):BitmapData {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(256, 4);
    s.graphics.beginGradientFill("linear", [0, 0xFFFFFF], [1, 1], ratios, m, spread);
    s.graphics.drawRect(0, 0, 512, 4);
    var b:BitmapData = new BitmapData(512, 4, false, 0xFF0000);
    b.draw(s);
    return b;
  }

  public function GradientSpreadRatios() {
    var pad:BitmapData = linear("pad", [0, 255]);
    trace("middle: " + near(pad.getPixel(128, 1) & 0xFF, 128) + ", quarter " + near(pad.getPixel(64, 1) & 0xFF, 64));
    trace("pad: " + near(pad.getPixel(300, 1) & 0xFF, 255));
    trace("reflect: " + near(linear("reflect", [0, 255]).getPixel(300, 1) & 0xFF, 211));
    trace("repeat: " + near(linear("repeat", [0, 255]).getPixel(300, 1) & 0xFF, 44));
    var held:BitmapData = linear("pad", [64, 192]);
    trace("held stops: " + (held.getPixel(40, 1) & 0xFF) + " " + (held.getPixel(220, 1) & 0xFF) +
          ", between " + near(held.getPixel(128, 1) & 0xFF, 128));
    var r:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(64, 64);
    r.graphics.beginGradientFill("radial", [0xFFFFFF, 0], [1, 1], [0, 255], m);
    r.graphics.drawRect(0, 0, 64, 64);
    var rb:BitmapData = new BitmapData(64, 64, false, 0xFF0000);
    rb.draw(r);
    trace("radial: centre " + near(rb.getPixel(32, 32) & 0xFF, 255) + ", corner " + (rb.getPixel(1, 1) & 0xFF));
  }
}
}
