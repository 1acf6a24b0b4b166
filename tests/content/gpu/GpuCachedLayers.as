// qel: --frames 8
// Cached surfaces (cacheAsBitmap) holding what needs a stencil, layers or
// depth of their own: a script mask inside, a mask nested in a masked
// child, a turned scrollRect inside, children in the blend modes (multiply,
// screen, lighten, darken, difference, add, subtract, invert, overlay,
// hardlight), a layer group with alpha and erase children, translucent
// strokes crossing themselves, a cached sprite with a mask inside another
// with a blend group, and a cached sprite inside a multiply group of the
// stage. One surface's mask moves every frame (drawn again), the others
// stay (drawn from their textures). The GPU frame tests draw it in cpu and
// gpu mode and compare the pictures. Each frame traces the sprites' rounded
// bounds and the hit tests that show where the masks let content through.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuCachedLayers extends Sprite {
  private var frame:int = 0;
  private var masked:Sprite = new Sprite();
  private var movingMask:Shape = new Shape();
  private var nested:Sprite = new Sprite();
  private var scrolled:Sprite = new Sprite();
  private var blends:Sprite = new Sprite();
  private var group:Sprite = new Sprite();
  private var crossing:Sprite = new Sprite();
  private var outer:Sprite = new Sprite();
  private var inMultiply:Sprite = new Sprite();
  private var all:Array;

  public function GpuCachedLayers() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    bg.graphics.beginFill(0x3060a0);
    bg.graphics.drawRect(0, 150, 400, 20);
    bg.graphics.endFill();
    addChild(bg);

    // A mask inside: a circle over a gradient box; it moves every frame.
    masked.addChild(box(0xc02040, 110, 80));
    movingMask.graphics.beginFill(0);
    movingMask.graphics.drawCircle(0, 0, 32);
    movingMask.graphics.endFill();
    movingMask.x = 40;
    movingMask.y = 40;
    masked.addChild(movingMask);
    masked.getChildAt(0).mask = movingMask;
    masked.x = 10;
    masked.y = 10;
    add(masked);

    // A masked child holding a masked child of its own.
    var a:Sprite = new Sprite();
    a.addChild(box(0x20a040, 110, 80));
    var b:Sprite = new Sprite();
    b.addChild(box(0x2040c0, 60, 50));
    b.x = 20;
    b.y = 15;
    var bm:Shape = new Shape();
    bm.graphics.beginFill(0);
    bm.graphics.drawEllipse(20, 10, 50, 40);
    bm.graphics.endFill();
    b.addChild(bm);
    b.mask = bm;
    a.addChild(b);
    var am:Shape = new Shape();
    am.graphics.beginFill(0);
    am.graphics.moveTo(5, 5);
    am.graphics.lineTo(105, 20);
    am.graphics.lineTo(60, 78);
    am.graphics.endFill();
    a.addChild(am);
    a.mask = am;
    nested.addChild(a);
    nested.x = 140;
    nested.y = 10;
    add(nested);

    // A turned scrollRect inside.
    var sc:Sprite = new Sprite();
    sc.addChild(box(0x806000, 110, 80));
    sc.scrollRect = new Rectangle(10, 10, 70, 50);
    sc.rotation = 20;
    sc.x = 25;
    scrolled.addChild(sc);
    scrolled.x = 270;
    scrolled.y = 10;
    add(scrolled);

    // Every blend mode over a box inside the surface (transparent around).
    blends.addChild(box(0x4080c0, 200, 40));
    var modes:Array = ["multiply", "screen", "lighten", "darken", "difference", "add", "subtract", "invert",
                       "overlay", "hardlight"];
    for (var i:int = 0; i < modes.length; i++) {
      var s:Shape = new Shape();
      s.graphics.beginFill(i % 2 == 0 ? 0xe08020 : 0x60c060, 0.8);
      s.graphics.drawRect(0, 0, 18, 60);
      s.graphics.endFill();
      s.x = 2 + i * 20;
      s.y = -10;
      s.blendMode = modes[i];
      blends.addChild(s);
    }
    blends.x = 10;
    blends.y = 120;
    add(blends);

    // A layer group with an alpha child and an erase child.
    group.blendMode = "layer";
    group.addChild(box(0xa020a0, 100, 70));
    var al:Shape = new Shape();
    al.graphics.beginFill(0, 0.4);
    al.graphics.drawRect(10, 10, 40, 50);
    al.graphics.endFill();
    al.blendMode = "alpha";
    group.addChild(al);
    var er:Shape = new Shape();
    er.graphics.beginFill(0);
    er.graphics.drawCircle(75, 35, 15);
    er.graphics.endFill();
    er.blendMode = "erase";
    group.addChild(er);
    var gh:Sprite = new Sprite();
    gh.addChild(group);
    gh.x = 230;
    gh.y = 110;
    add(gh);

    // Translucent strokes crossing themselves: each pixel blends once.
    var st:Shape = new Shape();
    st.graphics.lineStyle(9, 0x2040a0, 0.5, false, "normal", "round", "round");
    st.graphics.moveTo(5, 5);
    st.graphics.lineTo(100, 60);
    st.graphics.lineTo(100, 5);
    st.graphics.lineTo(5, 60);
    st.graphics.curveTo(50, 90, 95, 70);
    crossing.addChild(st);
    crossing.x = 10;
    crossing.y = 190;
    add(crossing);

    // A cached sprite with a mask inside, in a cached sprite with a blend
    // group.
    var inner:Sprite = new Sprite();
    inner.addChild(box(0x008080, 80, 60));
    var im:Shape = new Shape();
    im.graphics.beginFill(0);
    im.graphics.drawRoundRect(8, 8, 64, 44, 20, 20);
    im.graphics.endFill();
    inner.addChild(im);
    inner.getChildAt(0).mask = im;
    inner.cacheAsBitmap = true;
    outer.addChild(box(0xe0c040, 120, 80));
    var mul:Sprite = new Sprite();
    mul.blendMode = "multiply";
    mul.addChild(inner);
    mul.x = 20;
    mul.y = 10;
    outer.addChild(mul);
    outer.x = 140;
    outer.y = 190;
    add(outer);

    // A cached sprite with a mask inside, in a multiply group on the stage.
    var host:Sprite = new Sprite();
    host.blendMode = "multiply";
    var under:Shape = box(0xffa0a0, 100, 70);
    host.addChild(under);
    inMultiply.addChild(box(0x80ff80, 80, 60));
    var mm:Shape = new Shape();
    mm.graphics.beginFill(0);
    mm.graphics.drawCircle(40, 30, 28);
    mm.graphics.endFill();
    inMultiply.addChild(mm);
    inMultiply.getChildAt(0).mask = mm;
    inMultiply.x = 15;
    inMultiply.y = 5;
    inMultiply.cacheAsBitmap = true;
    host.addChild(inMultiply);
    host.x = 280;
    host.y = 200;
    addChild(host);

    all = [masked, nested, scrolled, blends, gh, crossing, outer, inMultiply];
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function add(s:Sprite):void {
    s.cacheAsBitmap = true;
    addChild(s);
  }

  private function box(colour:uint, w:Number, h:Number):Shape {
    var s:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(w, h, 0.5, 0, 0);
    s.graphics.lineStyle(2, 0x000000, 0.7);
    s.graphics.beginGradientFill("linear", [0xffffff, colour], [1, 1], [0, 255], m);
    s.graphics.drawRect(0, 0, w, h);
    s.graphics.endFill();
    return s;
  }

  private function onFrame(e:Event):void {
    frame++;
    movingMask.x = 40 + (frame % 4) * 12;
    var line:Array = [];
    for (var i:int = 0; i < all.length; i++)
      line.push(Math.round(all[i].width) + "x" + Math.round(all[i].height));
    var hits:Array = [masked.hitTestPoint(10 + movingMask.x, 50, true),
                      masked.hitTestPoint(15, 15, true),
                      nested.hitTestPoint(140 + 50, 10 + 35, true)];
    trace(frame + ": " + line.join(", ") + " " + hits.join(","));
  }
}
}
