// qel: --frames 4
// Turned scrollRects with blend modes and masks, drawn in cpu and gpu mode by
// the GPU frame tests and compared: a turned scrollRect on a difference
// sprite that turns every frame, an overlay group holding a turned, scaled
// scrollRect with a multiply child, a sprite with a turned scrollRect used as
// a mask, and a skewed scrollRect.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuTurnedMix extends Sprite {
  private var a:Sprite;
  private var frames:int = 0;
  public function GpuTurnedMix() {
    var bg:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(400, 300, 0.5, 0, 0);
    bg.graphics.beginGradientFill("linear", [0x203040, 0xe0d0a0], [1, 1], [0, 255], m);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    addChild(bg);
    // A turned scrollRect on a blended sprite.
    a = new Sprite();
    a.x = 100;
    a.y = 100;
    a.rotation = 33;
    a.scrollRect = new Rectangle(-50, -40, 100, 80);
    a.blendMode = "difference";
    a.addChild(box(-80, -80, 160, 160, 0x40a0e0));
    a.addChild(box(-20, -20, 40, 40, 0xffffff));
    addChild(a);
    // A blended group holding a turned scrollRect holding a multiply child.
    var g:Sprite = new Sprite();
    g.blendMode = "overlay";
    var t:Sprite = new Sprite();
    t.x = 280;
    t.y = 100;
    t.rotation = -20;
    t.scaleX = 1.3;
    t.scrollRect = new Rectangle(0, 0, 90, 70);
    t.addChild(box(0, 0, 90, 70, 0xc04040));
    var mul:Shape = box(20, 10, 50, 50, 0x2080ff);
    mul.blendMode = "multiply";
    t.addChild(mul);
    g.addChild(t);
    addChild(g);
    // A masked sprite whose mask is a turned-scrollRect sprite.
    var c:Sprite = new Sprite();
    c.addChild(box(20, 180, 160, 110, 0x30c070));
    addChild(c);
    var ms:Sprite = new Sprite();
    ms.x = 100;
    ms.y = 235;
    ms.rotation = 45;
    ms.scrollRect = new Rectangle(-30, -30, 60, 60);
    ms.addChild(box(-60, -60, 120, 120, 0));
    addChild(ms);
    c.mask = ms;
    // Skewed scrollRect.
    var k:Sprite = new Sprite();
    k.transform.matrix = new Matrix(1, 0.3, 0.5, 1, 230, 180);
    k.scrollRect = new Rectangle(0, 0, 100, 60);
    k.addChild(box(0, 0, 200, 200, 0xa040c0));
    k.addChild(box(10, 10, 30, 30, 0xffff00));
    addChild(k);
    addEventListener(Event.ENTER_FRAME, onFrame);
    trace("turned: " + a.rotation + ", " + a.blendMode + ", mask: " + (c.mask == ms));
  }
  private function onFrame(e:Event):void {
    frames++;
    a.rotation = 33 + frames * 19;
  }
  private function box(x:Number, y:Number, w:Number, h:Number, c:uint):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(c);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    return s;
  }
}
}
