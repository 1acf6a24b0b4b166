// qel: --frames 3
// Every blend mode over a gradient and a bitmap fill, each blended object
// itself a gradient with translucent stops and a bitmap: normal, layer,
// multiply, screen, lighten, darken, difference, add, subtract, invert,
// alpha, erase, overlay and hardlight in a row at the stage, and again
// inside a "layer" group; alpha and erase inside a layer over its own
// background; a blended group of several children with a
// colour transform; a blend inside a blend; a blended object under a mask;
// single shapes blended straight in; and a blended object that moves every
// frame. The GPU frame tests draw it
// in cpu and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuBlends extends Sprite {
  private static const MODES:Array = ["normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                       "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"];
  private var mover:Sprite;
  private var frames:int = 0;

  public function GpuBlends() {
    var bg:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(420, 320, 0.3, 0, 0);
    bg.graphics.beginGradientFill("linear", [0x102040, 0xf0c060, 0x40c0a0], [1, 1, 1], [0, 128, 255], m);
    bg.graphics.drawRect(0, 0, 420, 320);
    bg.graphics.endFill();
    addChild(bg);
    // A band of bitmap under half of each row.
    addChild(bitmapBox(0, 0, 420, 40, 0));
    addChild(bitmapBox(0, 130, 420, 40, 1));

    var group:Sprite = new Sprite();
    group.blendMode = "layer";
    group.y = 130;
    addChild(group);
    // Inside the group every mode, subtract and invert too: a fill of theirs
    // alone over the group's transparent pixels is blended there as where
    // it overlaps another of its fills (the software renderer once drew it
    // as normal).
    for (var i:int = 0; i < MODES.length; i++) {
      addChild(blended(i, 0));
      group.addChild(blended(i, 0));
    }

    // Alpha and erase inside a layer over its own background.
    var cutter:Sprite = new Sprite();
    cutter.blendMode = "layer";
    cutter.addChild(bitmapBox(0, 0, 50, 40, 4));
    var a:Shape = gradientBox(10, 5, 30, 30);
    a.blendMode = "alpha";
    cutter.addChild(a);
    var er:Shape = gradientBox(25, 20, 30, 30);
    er.blendMode = "erase";
    cutter.addChild(er);
    cutter.x = 360;
    cutter.y = 180;
    addChild(cutter);

    // Single shapes with a blend mode, over a bitmap and the gradient: the
    // GPU draws these straight in where its blending is exact.
    addChild(bitmapBox(0, 330, 420, 30, 6));
    for (var d:int = 0; d < 6; d++) {
      var one:Shape = gradientBox(10 + d * 68, 320, 56, 60);
      one.blendMode = MODES[[0, 1, 2, 3, 7, 8][d]];
      addChild(one);
    }

    // Two overlapping siblings, multiply then difference, over the bare
    // stage: two groups, one blended after the other.
    for (var k:int = 0; k < 2; k++) {
      var sib:Sprite = new Sprite();
      sib.addChild(gradientBox(0, 0, 60, 60));
      sib.addChild(bitmapBox(20, 20, 40, 40, 5 + k));
      sib.blendMode = k == 0 ? "multiply" : "difference";
      sib.x = 430 + k * 30;
      sib.y = 20 + k * 30;
      addChild(sib);
    }

    // A multiply group of three children, at half alpha and tinted.
    var tinted:Sprite = new Sprite();
    tinted.addChild(gradientBox(0, 0, 60, 50));
    tinted.addChild(bitmapBox(30, 20, 50, 40, 2));
    var top:Shape = gradientBox(10, 30, 40, 40);
    top.blendMode = "screen";
    tinted.addChild(top);
    tinted.blendMode = "multiply";
    tinted.transform.colorTransform = new ColorTransform(1, 0.8, 0.6, 0.5, 20, 0, -10, 0);
    tinted.x = 20;
    tinted.y = 250;
    addChild(tinted);

    // Difference inside overlay.
    var outer:Sprite = new Sprite();
    outer.addChild(gradientBox(0, 0, 70, 60));
    var inner:Shape = bitmapBox(20, 15, 50, 40, 3);
    inner.blendMode = "difference";
    outer.addChild(inner);
    outer.blendMode = "overlay";
    outer.x = 120;
    outer.y = 250;
    addChild(outer);

    // Hardlight under a mask.
    var masked:Sprite = new Sprite();
    masked.addChild(gradientBox(0, 0, 80, 60));
    masked.blendMode = "hardlight";
    masked.x = 220;
    masked.y = 250;
    addChild(masked);
    var disc:Shape = new Shape();
    disc.graphics.beginFill(0);
    disc.graphics.drawCircle(260, 280, 28);
    disc.graphics.endFill();
    addChild(disc);
    masked.mask = disc;

    mover = new Sprite();
    mover.addChild(gradientBox(0, 0, 50, 50));
    mover.blendMode = "darken";
    mover.x = 320;
    mover.y = 250;
    addChild(mover);
    trace("modes: " + MODES.length + ", group: " + group.numChildren + ", " + tinted.blendMode + " " + outer.blendMode);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function blended(i:int, y:Number):Sprite {
    var s:Sprite = new Sprite();
    s.addChild(gradientBox(0, 0, 26, 70));
    s.addChild(bitmapBox(4, 60, 20, 40, i));
    s.blendMode = MODES[i];
    s.x = 4 + i * 29;
    s.y = y + 10;
    return s;
  }

  private function gradientBox(x:Number, y:Number, w:Number, h:Number):Shape {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(w, h, 1.2, x, y);
    s.graphics.beginGradientFill("linear", [0xff2020, 0x20ff80, 0x4040ff], [1, 0.6, 0.9], [0, 128, 255], m);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    return s;
  }

  private function bitmapBox(x:Number, y:Number, w:Number, h:Number, seed:int):Shape {
    var b:BitmapData = new BitmapData(8, 8, true, 0xc0208040 + seed * 0x00101010);
    b.fillRect(new Rectangle(0, 0, 4, 4), 0xfff0e0d0);
    b.fillRect(new Rectangle(4, 4, 4, 4), 0x80802020);
    var s:Shape = new Shape();
    s.graphics.beginBitmapFill(b);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    return s;
  }

  private function onFrame(e:Event):void {
    frames++;
    mover.x = 320 + frames * 7;
    mover.y = 250 - frames * 3;
    if (frames == 2) trace("moving");
  }
}
}
