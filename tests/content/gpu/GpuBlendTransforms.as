// qel: --frames 3
// Every blend mode drawn over opaque and translucent pixels with colour
// transforms whose multipliers and offsets reach past the byte range
// (multipliers up to 3 and below 0, offsets of +-300), the source a
// translucent gradient and a translucent bitmap: straight on the stage, in a
// "layer" group over a translucent background, and in a cached surface
// (cacheAsBitmap) that moves each frame, and in a "multiply" group. The GPU frame tests draw it in cpu
// and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;

public class GpuBlendTransforms extends Sprite {
  private static const MODES:Array = ["normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                      "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"];
  private static const TRANSFORMS:Array = [
    [1, 1, 1, 1, 0, 0, 0, 0], [3, 0.5, 2, 1, -300, 300, 40, 0], [-1, 1.5, 0.2, 0.7, 255, -60, 300, 20],
    [1, 1, 1, 2.5, 0, 0, 0, -100], [0.5, 2, 1, 0.6, 120, -300, 0, 150]];
  private var cached:Sprite;
  private var frames:int = 0;

  public function GpuBlendTransforms() {
    var bd:BitmapData = new BitmapData(16, 16, true, 0);
    for (var y:int = 0; y < 16; y++)
      for (var x:int = 0; x < 16; x++)
        bd.setPixel32(x, y, (((x >> 2) + (y >> 2)) & 1) ? 0xc0f04010 : 0x6010c0e0);
    for (var row:int = 0; row < 4; row++) {
      var host:Sprite = new Sprite();
      host.y = row < 3 ? 5 + row * 110 : 335;
      addChild(host);
      if (row == 1) {
        host.blendMode = "layer";
        host.graphics.beginFill(0x406080, 0.5);
        host.graphics.drawRect(0, 0, 540, 62);
      }
      if (row == 3)
        host.blendMode = "multiply";
      if (row == 2) {
        host.cacheAsBitmap = true;
        cached = host;
      }
      for (var m:int = 0; m < MODES.length; m++) {
        var back:Shape = new Shape();
        back.graphics.beginFill(0xd08020);
        back.graphics.drawRect(0, 0, 36, 30);
        back.graphics.beginFill(0x2080d0, 0.45);
        back.graphics.drawRect(0, 30, 36, 30);
        back.graphics.endFill();
        back.x = 3 + m * 38;
        host.addChild(back);
        for (var k:int = 0; k < 2; k++) {
          var s:Shape = new Shape();
          if (k == 0) {
            var g:Matrix = new Matrix();
            g.createGradientBox(30, 60, 0.6);
            s.graphics.beginGradientFill("linear", [0xff0000, 0x00ff80, 0x2040ff], [0.3, 0.9, 0.6],
                                         [0, 128, 255], g);
          } else {
            s.graphics.beginBitmapFill(bd, null, true, false);
          }
          s.graphics.drawRect(0, 0, 16, 60);
          s.x = back.x + 2 + k * 17;
          s.blendMode = MODES[m];
          var t:Array = TRANSFORMS[(m + k) % TRANSFORMS.length];
          s.transform.colorTransform = new ColorTransform(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
          host.addChild(s);
        }
      }
    }
    trace("modes " + MODES.length);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    cached.x += 3;
    if (frames <= 2)
      trace("frame " + frames);
  }
}
}
