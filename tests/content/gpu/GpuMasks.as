// qel: --frames 3
// Masks the GPU renderer draws with stencil bits: a script mask over
// gradient and bitmap fills, masks nested three deep, a mask that moves and
// turns every frame, a mask whose shape has two parts and a hole, a masked
// sprite under a scrollRect (and a mask inside the scrolled sprite), a mask
// that covers nothing, and siblings with masks of their own one after the
// other. The GPU frame tests draw it in cpu and gpu mode and compare the
// pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuMasks extends Sprite {
  private var mover:Shape;
  private var scrolled:Sprite;
  private var frames:int = 0;

  public function GpuMasks() {
    var bg:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(400, 300, 0.4, 0, 0);
    bg.graphics.beginGradientFill("linear", [0xf0e0c0, 0x90b0e0], [1, 1], [0, 255], m);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);

    // A radial gradient and a bitmap under one circle.
    var content:Sprite = new Sprite();
    content.addChild(gradientBox(10, 10, 120, 90));
    content.addChild(bitmapBox(60, 50, 90, 70));
    addChild(content);
    content.mask = disc(70, 60, 50);

    // Three masks nested: each sprite masked, inside the one before.
    var outer:Sprite = new Sprite();
    outer.x = 150;
    outer.y = 10;
    outer.addChild(solidBox(0, 0, 120, 100, 0x3070c0));
    var middle:Sprite = new Sprite();
    middle.addChild(gradientBox(10, 10, 110, 90));
    var inner:Sprite = new Sprite();
    inner.addChild(solidBox(20, 20, 90, 60, 0xe04040));
    inner.addChild(bitmapBox(40, 30, 80, 60));
    middle.addChild(inner);
    outer.addChild(middle);
    addChild(outer);
    var om:Shape = disc(210, 60, 55);
    outer.mask = om;
    var mm:Shape = box(0, 0, 90, 80);
    middle.addChild(mm);
    middle.mask = mm;
    var im:Shape = disc(55, 45, 30);
    inner.addChild(im);
    inner.mask = im;

    // A mask of two parts, one with a hole (even-odd), that moves and turns.
    var moving:Sprite = new Sprite();
    moving.addChild(gradientBox(280, 10, 110, 140));
    addChild(moving);
    mover = new Shape();
    mover.graphics.beginFill(0);
    mover.graphics.drawCircle(0, 0, 30);
    mover.graphics.drawCircle(0, 0, 14);
    mover.graphics.endFill();
    mover.graphics.beginFill(0);
    mover.graphics.drawRect(-10, 34, 20, 30);
    mover.graphics.endFill();
    mover.x = 330;
    mover.y = 60;
    addChild(mover);
    moving.mask = mover;

    // A scrolled sprite holding a masked child (the mask under the
    // scrollRect) and itself masked from outside.
    scrolled = new Sprite();
    scrolled.x = 20;
    scrolled.y = 160;
    scrolled.scrollRect = new Rectangle(10, 5, 150, 110);
    scrolled.addChild(gradientBox(0, 0, 200, 140));
    var held:Sprite = new Sprite();
    held.addChild(bitmapBox(20, 20, 120, 90));
    var hm:Shape = disc(80, 60, 45);
    held.addChild(hm);
    held.mask = hm;
    scrolled.addChild(held);
    addChild(scrolled);
    var box2:Sprite = new Sprite();
    box2.addChild(scrolled);
    addChild(box2);
    box2.mask = box(40, 150, 120, 90);

    // A mask that covers nothing hides its content; siblings each with a
    // mask of their own.
    var none:Sprite = new Sprite();
    none.addChild(solidBox(200, 170, 60, 60, 0x202020));
    var empty:Shape = new Shape();
    addChild(empty);
    none.mask = empty;
    addChild(none);
    for (var i:int = 0; i < 3; i++) {
      var sib:Sprite = new Sprite();
      sib.addChild(solidBox(200 + i * 60, 240, 50, 50, 0x40a040 + i * 0x300030));
      addChild(sib);
      sib.mask = disc(225 + i * 60, 265, 20 + i * 4);
    }
    trace("children: " + numChildren + ", nested: " + (inner.mask == im));
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function disc(x:Number, y:Number, r:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(0);
    s.graphics.drawCircle(x, y, r);
    s.graphics.endFill();
    addChild(s);
    return s;
  }

  private function box(x:Number, y:Number, w:Number, h:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(0);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    addChild(s);
    return s;
  }

  private function solidBox(x:Number, y:Number, w:Number, h:Number, c:uint):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(c);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    return s;
  }

  private function gradientBox(x:Number, y:Number, w:Number, h:Number):Shape {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(w, h, 0, x, y);
    s.graphics.beginGradientFill("radial", [0xffd040, 0xc02080, 0x2040a0], [1, 0.8, 1], [0, 128, 255], m);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    return s;
  }

  private function bitmapBox(x:Number, y:Number, w:Number, h:Number):Shape {
    var b:BitmapData = new BitmapData(16, 16, false, 0x208040);
    b.fillRect(new Rectangle(0, 0, 8, 8), 0xf0f0f0);
    b.fillRect(new Rectangle(8, 8, 8, 8), 0x802020);
    var s:Shape = new Shape();
    s.graphics.beginBitmapFill(b);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    return s;
  }

  private function onFrame(e:Event):void {
    frames++;
    mover.x = 330 + frames * 3;
    mover.y = 60 + frames * 5;
    mover.rotation = frames * 17;
    scrolled.scrollRect = new Rectangle(10 + frames * 4, 5 + frames * 2, 150, 110);
    if (frames == 2) trace("moving");
  }
}
}
