// qel: --frames 3
// A stage that changes what the GPU renderer keeps between frames: drawings
// cleared and redrawn with the same and with new content, colour
// transforms and gradient ramps that change, a shape replaced at its depth,
// scales swept across the bands, a stroked gradient turned and scaled,
// a hairline and a hinted stroke moved by parts of a pixel,
// nested scrollRects moved, and many distinct drawings every frame. The
// GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuCacheChurn extends Sprite {
  private var frames:int = 0;
  private var same:Shape = new Shape();
  private var changing:Shape = new Shape();
  private var tinted:Shape = new Shape();
  private var ramp:Shape = new Shape();
  private var scaled:Shape = new Shape();
  private var outer:Sprite = new Sprite();
  private var inner:Sprite = new Sprite();
  private var churn:Sprite = new Sprite();
  private var spun:Shape = new Shape();
  private var lines:Shape = new Shape();
  private var slot:int;

  public function GpuCacheChurn() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);
    addChild(same);
    addChild(changing);
    tinted.graphics.beginFill(0x808080);
    tinted.graphics.drawCircle(150, 30, 20);
    tinted.graphics.endFill();
    addChild(tinted);
    addChild(ramp);
    scaled.graphics.beginFill(0x3050a0);
    scaled.graphics.drawCircle(0, 0, 10);
    scaled.graphics.drawCircle(4, 0, 4);
    scaled.graphics.endFill();
    scaled.x = 320;
    scaled.y = 50;
    addChild(scaled);
    slot = numChildren;
    addChild(piece(0));

    var disc:Shape = new Shape();
    var dm:Matrix = new Matrix();
    dm.createGradientBox(60, 60, 0, 0, 0);
    disc.graphics.beginGradientFill("linear", [0xff8000, 0x0040c0], [1, 1], [0, 255], dm);
    disc.graphics.drawCircle(30, 30, 30);
    disc.graphics.endFill();
    outer.addChild(disc);
    inner.graphics.beginFill(0x20c060, 0.7);
    inner.graphics.drawRect(0, 0, 40, 40);
    inner.graphics.endFill();
    inner.x = 20;
    inner.y = 10;
    inner.scrollRect = new Rectangle(3, 3, 25, 20);
    outer.addChild(inner);
    outer.x = 20;
    outer.y = 110;
    outer.scrollRect = new Rectangle(0, 0, 50, 40);
    addChild(outer);

    var fm:Matrix = new Matrix();
    fm.createGradientBox(40, 30, 0.4, -20, -15);
    spun.graphics.lineStyle(3, 0x202020, 0.8);
    spun.graphics.beginGradientFill("radial", [0xffe000, 0x8000c0, 0x00a0a0], [1, 0.8, 1], [0, 100, 255], fm,
                                    "reflect", "rgb", 0.5);
    spun.graphics.drawRoundRect(-22, -16, 44, 32, 12, 12);
    spun.graphics.endFill();
    spun.x = 360;
    spun.y = 125;
    addChild(spun);

    // A hairline and a hinted stroke, moved by parts of a pixel.
    lines.graphics.lineStyle(0, 0x000000);
    lines.graphics.drawRect(0, 0, 90, 30);
    lines.graphics.lineStyle(2, 0x800000, 1, true);
    lines.graphics.moveTo(5, 10);
    lines.graphics.lineTo(85, 10);
    lines.graphics.lineTo(85, 25);
    addChild(lines);

    churn.y = 170;
    addChild(churn);
    draw();
    trace("children: " + numChildren);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  // A shape of its own content for each n.
  private function piece(n:int):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(0x102030 + (n * 0x1f3d5b) % 0xe0e0e0);
    s.graphics.drawRoundRect(230, 100, 30 + n % 7, 25, 6 + n % 5, 6);
    s.graphics.endFill();
    return s;
  }

  private function draw():void {
    same.graphics.clear();
    same.graphics.beginFill(0xc04020);
    same.graphics.drawEllipse(10, 10, 50, 30);
    same.graphics.endFill();
    changing.graphics.clear();
    changing.graphics.beginFill((frames & 1) ? 0x20a040 : 0x4020a0);
    changing.graphics.drawRoundRect(70, 10 + frames % 3, 50 + frames % 4, 30, 8, 8);
    changing.graphics.endFill();
    tinted.transform.colorTransform = new ColorTransform(1, 0.3 + 0.1 * (frames % 5), 1, 1, frames * 9 % 120, 0, 0, 0);
    ramp.graphics.clear();
    var m:Matrix = new Matrix();
    m.createGradientBox(60, 40, 0, 190, 10);
    ramp.graphics.beginGradientFill("linear", [0xff0000, (frames & 1) ? 0x00ff00 : 0x0000ff], [1, 1],
                                    [0, 60 + frames % 3 * 60], m);
    ramp.graphics.drawRect(190, 10, 60, 40);
    ramp.graphics.endFill();
    // Scales 0.3 .. 3.9 and back: every band edge is crossed.
    var k:Number = [0.3, 0.45, 0.7, 1, 1.45, 1.5, 2.1, 2.9, 3.9, 2.05, 1.02, 0.49, 0.35][frames % 13];
    scaled.scaleX = k;
    scaled.scaleY = frames % 2 ? k : k * 0.9;
    var r:Rectangle = outer.scrollRect;
    r.x = frames % 9;
    r.y = frames % 5;
    outer.scrollRect = r;
    outer.x = 20 + frames % 7;
    var ir:Rectangle = inner.scrollRect;
    ir.x = 3 + frames % 4;
    inner.scrollRect = ir;
    spun.rotation = frames * 11;
    lines.x = 100 + frames * 0.35;
    lines.y = 110 + frames * 0.27;
    spun.scaleX = 1 + (frames % 4) * 0.2;
    spun.alpha = frames % 3 == 0 ? 1 : 0.7;
    churn.removeChildren();
    for (var i:int = 0; i < 60; i++) {
      var c:Shape = new Shape();
      c.graphics.beginFill(0x404040 + ((frames * 60 + i) * 0x0b1723) % 0xbfbfbf);
      c.graphics.drawCircle(10 + (i % 20) * 19, (i / 20 | 0) * 40 + 10, 6 + (frames + i) % 9);
      c.graphics.endFill();
      churn.addChild(c);
    }
  }

  private function onFrame(e:Event):void {
    frames++;
    removeChildAt(slot);
    addChildAt(piece(frames), slot);
    draw();
    if (frames == 2) trace("changing");
  }
}
}
