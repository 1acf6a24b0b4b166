// qel: --frames 4
// Gradient fills in gpu mode drawn from their 256-entry ramp textures:
// linear, radial and focal gradients with hard steps (stops of one ratio),
// sixteen stops, translucent stops, stops out of order, each spread mode,
// linear-light interpolation, and colour transforms (one gradient under two
// transforms gets two ramps; one that differs only in spread or focal shares
// its ramp). Wide gradients leave flat runs the frame comparison checks as
// interior pixels. The GPU frame tests draw it in cpu and gpu mode and
// compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;

public class GpuGradientRamps extends Sprite {
  private var frames:int = 0;
  private var tinted:Shape;

  public function GpuGradientRamps() {
    var many:Array = [], manyA:Array = [], manyR:Array = [];
    for (var i:int = 0; i < 16; i++) {
      many.push(((i * 0x35) & 0xff) << 16 | ((i * 0x5b) & 0xff) << 8 | ((255 - i * 13) & 0xff));
      manyA.push(1);
      manyR.push(i * 17);
    }
    var cases:Array = [
      ["linear", [0xff0000, 0x0000ff], [1, 1], [0, 255], "pad", "rgb", 0],
      ["linear", [0xff0000, 0x00ff00, 0x0000ff, 0xffff00], [1, 1, 1, 1], [0, 128, 128, 255], "pad", "rgb", 0],
      ["linear", [0x204080, 0xffff00, 0x00ffff, 0xff00ff], [1, 1, 1, 1], [64, 100, 100, 100], "pad", "rgb", 0],
      ["linear", many, manyA, manyR, "pad", "rgb", 0],
      ["linear", [0x000000, 0xffffff], [1, 1], [0, 255], "pad", "linearRGB", 0],
      ["linear", [0xff8000, 0x0080ff, 0x80ff00], [0.3, 1, 0.6], [0, 120, 255], "reflect", "rgb", 0],
      ["linear", [0xff0000, 0x0000ff, 0x00ff00], [1, 1, 1], [200, 40, 90], "repeat", "rgb", 0],
      ["radial", [0xffffff, 0x404040, 0x404040, 0x000080], [1, 1, 1, 1], [0, 90, 90, 255], "pad", "rgb", 0],
      ["radial", [0xff0000, 0x0000ff], [1, 0.5], [0, 255], "repeat", "linearRGB", 0.6],
      ["radial", many, manyA, manyR, "reflect", "rgb", -0.7]
    ];
    for (var k:int = 0; k < cases.length; k++) {
      var c:Array = cases[k];
      var s:Shape = new Shape();
      var m:Matrix = new Matrix();
      var w:Number = c[0] == "linear" ? 520 : 150;
      m.createGradientBox(c[4] == "pad" ? w : w / 3, 60, 0, 0, 0);
      s.graphics.beginGradientFill(c[0], c[1], c[2], c[3], m, c[4], c[5], c[6]);
      s.graphics.drawRect(0, 0, c[0] == "linear" ? 520 : 170, 34);
      s.graphics.endFill();
      s.x = c[0] == "linear" ? 15 : 15 + (k - 7) * 180;
      s.y = c[0] == "linear" ? 8 + k * 37 : 270;
      addChild(s);
    }
    // One gradient under two colour transforms, and again with another
    // spread and focal point.
    for (var j:int = 0; j < 3; j++) {
      var g:Shape = new Shape();
      var gm:Matrix = new Matrix();
      gm.createGradientBox(160, 80, 0, 0, 0);
      g.graphics.beginGradientFill("radial", [0xf0c040, 0x3060a0, 0x101010], [1, 0.8, 1], [0, 160, 255], gm,
                                   j == 2 ? "reflect" : "pad", "rgb", j == 2 ? 0.5 : 0);
      g.graphics.drawRect(0, 0, 170, 80);
      g.graphics.endFill();
      g.x = 15 + j * 180;
      g.y = 312;
      if (j == 0) g.transform.colorTransform = new ColorTransform(0.5, 1, 1, 0.7, 40, 0, -20, 0);
      if (j == 1) tinted = g;
      addChild(g);
    }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    // The tint changes each frame: a new ramp each time.
    tinted.transform.colorTransform = new ColorTransform(1, 1 - frames * 0.2, 1, 1, frames * 30, 0, 0, 0);
    trace("frame " + frames);
  }
}
}
