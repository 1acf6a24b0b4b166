// qel: --frames 61
// Partial redraws and pooled targets over many frames: a mover passes
// under a still shape and then over it; a cached surface holds a
// difference-blended child whose size changes each frame (the surface, its
// layer and read-back copy taken again at a new size); cached surfaces
// nested with filters and masks inside; a scrollRect window moves over its
// content. From frame 20 the cached surfaces are taken off the stage for 32
// frames (their pool targets idle out) and come back changed. The GPU frame
// tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.filters.GlowFilter;
import tevix.geom.Rectangle;

public class GpuRedrawPool extends Sprite {
  private var frame:int = 0;
  private var mover:Shape = new Shape();
  private var still:Shape = new Shape();
  private var cached:Sprite = new Sprite();
  private var grower:Shape = new Shape();
  private var outer:Sprite = new Sprite();
  private var inner:Sprite = new Sprite();
  private var innerMask:Shape = new Shape();
  private var scrolled:Sprite = new Sprite();

  public function GpuRedrawPool() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0ece0);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    addChild(bg);

    mover.graphics.beginFill(0x2050c0);
    mover.graphics.drawRect(0, 0, 30, 50);
    mover.graphics.endFill();
    mover.y = 20;
    addChild(mover);
    still.graphics.beginFill(0xc04020, 0.7);
    still.graphics.drawCircle(0, 0, 30);
    still.graphics.endFill();
    still.x = 120;
    still.y = 45;
    addChild(still);

    var base:Shape = new Shape();
    base.graphics.beginFill(0x30a060);
    base.graphics.drawRect(0, 0, 120, 70);
    base.graphics.endFill();
    base.graphics.beginFill(0xe0c020);
    base.graphics.drawCircle(60, 35, 25);
    base.graphics.endFill();
    cached.addChild(base);
    grower.blendMode = "difference";
    cached.addChild(grower);
    cached.cacheAsBitmap = true;
    cached.x = 20;
    cached.y = 110;
    addChild(cached);

    var o:Shape = new Shape();
    o.graphics.beginFill(0x8040a0);
    o.graphics.drawRoundRect(0, 0, 110, 80, 20, 20);
    o.graphics.endFill();
    outer.addChild(o);
    var i:Shape = new Shape();
    i.graphics.beginFill(0x20c0c0);
    i.graphics.drawRect(0, 0, 70, 50);
    i.graphics.endFill();
    i.graphics.beginFill(0xffffff);
    i.graphics.drawCircle(35, 25, 12);
    i.graphics.endFill();
    inner.addChild(i);
    innerMask.graphics.beginFill(0);
    innerMask.graphics.drawEllipse(5, 5, 55, 40);
    innerMask.graphics.endFill();
    inner.addChild(innerMask);
    i.mask = innerMask;
    inner.filters = [new BlurFilter(3, 3, 1)];
    inner.cacheAsBitmap = true;
    inner.x = 20;
    inner.y = 15;
    outer.addChild(inner);
    outer.filters = [new GlowFilter(0x000000, 1, 6, 6, 2, 1)];
    outer.cacheAsBitmap = true;
    outer.x = 180;
    outer.y = 110;
    addChild(outer);

    for (var k:int = 0; k < 6; k++) {
      var s:Shape = new Shape();
      s.graphics.beginFill(k % 2 ? 0xa02060 : 0x206020);
      s.graphics.drawRect(k * 30, 0, 30, 60);
      s.graphics.endFill();
      s.graphics.beginFill(0xffffff);
      s.graphics.drawCircle(k * 30 + 15, 30, 8);
      s.graphics.endFill();
      scrolled.addChild(s);
    }
    scrolled.x = 300;
    scrolled.y = 200;
    scrolled.scrollRect = new Rectangle(0, 0, 70, 60);
    addChild(scrolled);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frame++;
    mover.x = 60 + (frame % 20) * 6;
    // Under the still shape for ten frames, then over it.
    if (frame % 20 == 10)
      setChildIndex(mover, numChildren - 1);
    else if (frame % 20 == 0)
      setChildIndex(mover, 1);
    var w:int = 20 + (frame % 7) * 25;
    grower.graphics.clear();
    grower.graphics.beginFill(0x60ff80);
    grower.graphics.drawRect(10, 10, w, 30 + (frame % 5) * 8);
    grower.graphics.endFill();
    innerMask.x = (frame % 6) * 2;
    scrolled.scrollRect = new Rectangle((frame * 7) % 110, 0, 70, 60);
    if (frame == 20) {
      removeChild(cached);
      removeChild(outer);
    } else if (frame == 52) {
      cached.x = 30;
      outer.y = 120;
      outer.filters = [new GlowFilter(0x2000ff, 1, 8, 8, 2, 1)];
      addChildAt(cached, 1);
      addChild(outer);
    }
    if (frame % 10 == 0)
      trace("frame " + frame + " children " + numChildren + " mover at " + mover.x +
            " grower " + Math.round(grower.width) + "x" + Math.round(grower.height));
  }
}
}
