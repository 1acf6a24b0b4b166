// qel: --frames 8
// Cached surfaces (cacheAsBitmap) with strokes: a still sprite of fills
// and opaque, translucent, curved and crossing strokes; one whose child is
// redrawn and then moved; one moved by whole pixels every frame; one whose
// colour transform changes while its content stays; one turned; one masked
// from outside; nested cached sprites with an axis-aligned scrollRect
// inside; and one holding a child with a blend mode. The GPU frame tests
// draw it in cpu and gpu mode and compare the pictures. Each frame traces
// the sprites' rounded bounds.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuCachedSurfaces extends Sprite {
  private var frame:int = 0;
  private var still:Sprite = new Sprite();
  private var changing:Sprite = new Sprite();
  private var redrawn:Shape = new Shape();
  private var moved:Sprite = new Sprite();
  private var tinted:Sprite = new Sprite();
  private var turned:Sprite = new Sprite();
  private var masked:Sprite = new Sprite();
  private var outer:Sprite = new Sprite();
  private var blended:Sprite = new Sprite();
  private var all:Array;

  public function GpuCachedSurfaces() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);

    still.addChild(strokes(0x2040a0));
    still.x = 10;
    still.y = 10;
    add(still);

    redrawn.graphics.lineStyle(5, 0xa02020, 0.7);
    redrawn.graphics.drawCircle(20, 20, 15);
    changing.addChild(strokes(0x208040));
    changing.addChild(redrawn);
    changing.x = 140;
    changing.y = 10;
    add(changing);

    moved.addChild(strokes(0x806000));
    moved.x = 270;
    moved.y = 10;
    add(moved);

    tinted.addChild(strokes(0x600080));
    tinted.x = 10;
    tinted.y = 120;
    add(tinted);

    turned.addChild(strokes(0x008080));
    turned.rotation = 30;
    turned.x = 170;
    turned.y = 110;
    add(turned);

    masked.addChild(strokes(0xc04000));
    masked.x = 270;
    masked.y = 120;
    var m:Shape = new Shape();
    m.graphics.beginFill(0);
    m.graphics.drawCircle(320, 160, 40);
    m.graphics.endFill();
    addChild(m);
    masked.mask = m;
    add(masked);

    var inner:Sprite = new Sprite();
    inner.addChild(strokes(0x404040));
    inner.rotation = -15;
    inner.x = 40;
    inner.cacheAsBitmap = true;
    outer.addChild(inner);
    var clipped:Sprite = new Sprite();
    clipped.addChild(strokes(0xa00060));
    clipped.scrollRect = new Rectangle(10, 10, 60, 40);
    clipped.y = 50;
    outer.addChild(clipped);
    outer.x = 10;
    outer.y = 200;
    add(outer);

    var mult:Shape = new Shape();
    mult.graphics.beginFill(0x80c0ff);
    mult.graphics.drawRect(10, 10, 60, 40);
    mult.graphics.endFill();
    mult.blendMode = "multiply";
    blended.addChild(strokes(0x206020));
    blended.addChild(mult);
    blended.x = 280;
    blended.y = 210;
    add(blended);

    all = [still, changing, moved, tinted, turned, masked, outer, blended];
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function add(s:Sprite):void {
    s.cacheAsBitmap = true;
    addChild(s);
  }

  // Fills and strokes of every kind the GPU draws from centre lines.
  private function strokes(colour:uint):Shape {
    var s:Shape = new Shape();
    var g = s.graphics;
    var fm:Matrix = new Matrix();
    fm.createGradientBox(50, 40, 0.3, 0, 0);
    g.lineStyle(3, colour);
    g.beginGradientFill("linear", [0xffe000, colour], [1, 1], [0, 255], fm);
    g.drawRoundRect(0, 0, 50, 40, 10, 10);
    g.endFill();
    g.lineStyle(6, colour, 0.6, false, "normal", "round", "miter");
    g.moveTo(60, 5);
    g.lineTo(100, 40);
    g.lineTo(100, 5);
    g.lineTo(60, 40);
    g.lineStyle(4, 0x000000, 1, false, "normal", "square", "bevel");
    g.moveTo(5, 60);
    g.curveTo(40, 20, 75, 60);
    g.curveTo(90, 80, 105, 60);
    g.lineStyle(1, colour);
    g.moveTo(5, 75);
    g.lineTo(105, 75);
    return s;
  }

  private function onFrame(e:Event):void {
    frame++;
    if (frame == 3) {
      redrawn.graphics.clear();
      redrawn.graphics.lineStyle(5, 0x2020a0, 0.7);
      redrawn.graphics.drawRect(10, 10, 30, 30);
    }
    if (frame == 5)
      redrawn.x = 20;
    moved.x = 270 + (frame % 3) * 7;
    tinted.transform.colorTransform = new ColorTransform(1, 1, 1, 0.4 + 0.1 * (frame % 5), frame * 12, 0, 0, 0);
    var line:Array = [];
    for (var i:int = 0; i < all.length; i++)
      line.push(Math.round(all[i].width) + "x" + Math.round(all[i].height));
    trace(frame + ": " + line.join(", "));
  }
}
}
