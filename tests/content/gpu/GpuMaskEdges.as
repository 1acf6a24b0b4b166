// qel: --frames 4
// Masks at their edges, drawn in cpu and gpu mode by the GPU frame tests and
// compared: a mask drawn by a thick stroke alone that moves, a translucent
// mask with a blend mode of its own, a masked multiply group holding a
// difference child, a masked child inside a screen group, a sprite of a
// bitmap and a shape as a mask, a turned scrollRect inside a turned
// scrollRect with a mask inside, a cached mask and cached masked content, a
// mask off the stage and one of zero scale (both hide everything).
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuMaskEdges extends Sprite {
  private var strokeMask:Shape;
  private var frames:int = 0;
  private var turner:Sprite;
  public function GpuMaskEdges() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0e0c0);
    bg.graphics.drawRect(0, 0, 480, 360);
    bg.graphics.endFill();
    addChild(bg);
    // A mask drawn by a thick stroke only, moving each frame.
    var c1:Sprite = new Sprite();
    c1.addChild(box(0, 0, 150, 110, 0x3070c0));
    addChild(c1);
    strokeMask = new Shape();
    strokeMask.graphics.lineStyle(14, 0);
    strokeMask.graphics.moveTo(10, 10);
    strokeMask.graphics.lineTo(140, 100);
    strokeMask.graphics.moveTo(10, 100);
    strokeMask.graphics.curveTo(70, -20, 140, 60);
    addChild(strokeMask);
    c1.mask = strokeMask;
    // A translucent mask (alpha ignored) with a blend mode of its own.
    var c2:Sprite = new Sprite();
    c2.addChild(box(160, 0, 150, 110, 0xc03030));
    addChild(c2);
    var m2:Shape = disc(235, 55, 45);
    m2.alpha = 0.3;
    m2.blendMode = "multiply";
    c2.mask = m2;
    // A masked sprite with a blend mode, and a blended child inside masked content.
    var c3:Sprite = new Sprite();
    c3.addChild(box(320, 0, 150, 110, 0x30c060));
    var c3b:Shape = box(340, 20, 80, 60, 0xff00ff);
    c3b.blendMode = "difference";
    c3.addChild(c3b);
    c3.blendMode = "multiply";
    addChild(c3);
    c3.mask = disc(395, 55, 50);
    // A mask that is itself masked content's child, inside a blended group.
    var grp:Sprite = new Sprite();
    grp.blendMode = "screen";
    var c4:Sprite = new Sprite();
    c4.addChild(box(0, 120, 150, 110, 0x6040a0));
    grp.addChild(c4);
    var m4:Shape = new Shape();
    m4.graphics.beginFill(0);
    m4.graphics.drawRect(20, 140, 110, 70);
    m4.graphics.endFill();
    grp.addChild(m4);
    c4.mask = m4;
    addChild(grp);
    // A mask holding a bitmap and a shape (a sprite as mask).
    var c5:Sprite = new Sprite();
    c5.addChild(box(160, 120, 150, 110, 0x208080));
    addChild(c5);
    var m5:Sprite = new Sprite();
    var bd:BitmapData = new BitmapData(50, 50, true, 0x80ff0000);
    var bm:Bitmap = new Bitmap(bd);
    bm.x = 170;
    bm.y = 130;
    m5.addChild(bm);
    m5.addChild(disc(270, 190, 30));
    addChild(m5);
    c5.mask = m5;
    // A turned sprite with a scrollRect holding a turned sprite with a scrollRect, and a mask inside.
    turner = new Sprite();
    turner.x = 400;
    turner.y = 175;
    turner.rotation = 20;
    turner.scrollRect = new Rectangle(-60, -50, 120, 100);
    turner.addChild(box(-80, -80, 160, 160, 0xa0a020));
    var inner:Sprite = new Sprite();
    inner.rotation = 30;
    inner.scrollRect = new Rectangle(-40, -30, 80, 60);
    inner.addChild(box(-50, -50, 100, 100, 0x2020a0));
    var im:Shape = disc(0, 0, 25);
    inner.addChild(im);
    var masked:Shape = box(-50, -50, 100, 100, 0xffffff);
    inner.addChild(masked);
    masked.mask = im;
    turner.addChild(inner);
    addChild(turner);
    // A cached-as-bitmap mask and a mask over cached content.
    var c6:Sprite = new Sprite();
    c6.addChild(box(0, 240, 150, 110, 0x804020));
    addChild(c6);
    var m6:Shape = disc(75, 295, 45);
    m6.cacheAsBitmap = true;
    c6.mask = m6;
    var c7:Sprite = new Sprite();
    c7.addChild(box(160, 240, 150, 110, 0x408020));
    c7.cacheAsBitmap = true;
    addChild(c7);
    c7.mask = disc(235, 295, 45);
    // A mask far off the stage and a mask of zero size.
    var c8:Sprite = new Sprite();
    c8.addChild(box(320, 240, 70, 110, 0x000000));
    addChild(c8);
    c8.mask = disc(-5000, -5000, 10);
    var c9:Sprite = new Sprite();
    c9.addChild(box(400, 240, 70, 110, 0x000000));
    addChild(c9);
    var z:Shape = disc(430, 290, 40);
    z.scaleX = 0;
    c9.mask = z;
    addEventListener(Event.ENTER_FRAME, onFrame);
    trace("masks: " + (c1.mask == strokeMask) + " " + (c9.mask == z) + ", turned: " + turner.rotation);
  }
  private function onFrame(e:Event):void {
    frames++;
    strokeMask.x = frames * 9;
    strokeMask.y = frames * 4;
    turner.rotation = 20 + frames * 25;
  }
  private function disc(x:Number, y:Number, r:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(0);
    s.graphics.drawCircle(x, y, r);
    s.graphics.endFill();
    addChild(s);
    return s;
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
