// qel: --frames 8
// Filtered subtrees: cached sprites with a blur, a drop shadow, a glow, a
// bevel and a colour matrix over fills and strokes; one with a mask and a
// multiply child inside; one whose blur grows every frame; one moved by
// whole pixels every frame (its filtered texture kept); one with a
// knockout inner glow inside a turned sprite; and a filtered sprite inside
// a filtered one. The GPU frame tests draw it in cpu and gpu mode and
// compare the pictures. Each frame traces the sprites' rounded bounds.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BevelFilter;
import tevix.filters.BlurFilter;
import tevix.filters.ColorMatrixFilter;
import tevix.filters.DropShadowFilter;
import tevix.filters.GlowFilter;
import tevix.geom.Matrix;

public class GpuCachedFilters extends Sprite {
  private var frame:int = 0;
  private var growing:Sprite;
  private var moving:Sprite;
  private var all:Array = [];

  public function GpuCachedFilters() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xe8e4d8);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    addChild(bg);

    add(item(0x2060c0), 15, 15, [new BlurFilter(4, 4, 2)]);
    add(item(0xc04020), 140, 15, [new DropShadowFilter(6, 45, 0x000000, 0.6, 6, 6, 1, 2)]);
    add(item(0x40a060), 265, 15, [new GlowFilter(0xffc000, 0.9, 10, 10, 2, 1)]);
    add(item(0x8040c0), 15, 110, [new BevelFilter(4, 45, 0xffffff, 0.8, 0x000000, 0.8, 5, 5, 1, 2)]);
    var grey:Array = [0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0, 0, 0, 1, 0];
    add(item(0xe08020), 140, 110, [new ColorMatrixFilter(grey)]);

    // A mask and a multiply child inside a filtered sprite.
    var inside:Sprite = item(0x208080);
    var m:Shape = new Shape();
    m.graphics.beginFill(0);
    m.graphics.drawCircle(45, 30, 28);
    m.graphics.endFill();
    inside.addChild(m);
    inside.getChildAt(0).mask = m;
    var mul:Shape = new Shape();
    mul.graphics.beginFill(0xff8080);
    mul.graphics.drawRect(50, 0, 40, 60);
    mul.graphics.endFill();
    mul.blendMode = "multiply";
    inside.addChild(mul);
    add(inside, 265, 110, [new DropShadowFilter(4, 120, 0x202060, 0.8, 4, 4, 1, 1)]);

    growing = add(item(0x606000), 15, 205, [new BlurFilter(1, 1, 1)]);
    moving = add(item(0xa02060), 140, 205, [new GlowFilter(0x2040ff, 0.8, 6, 6, 2, 1)]);

    var turned:Sprite = new Sprite();
    var knock:Sprite = item(0x4080c0);
    knock.filters = [new GlowFilter(0xff0000, 1, 8, 8, 2, 1, true, true)];
    knock.cacheAsBitmap = true;
    turned.addChild(knock);
    var nestedOuter:Sprite = new Sprite();
    var nestedInner:Sprite = item(0x40c040);
    nestedInner.filters = [new BlurFilter(2, 2, 1)];
    nestedInner.x = 30;
    nestedInner.y = 25;
    nestedOuter.addChild(nestedInner);
    nestedOuter.filters = [new DropShadowFilter(5, 45, 0, 0.7, 3, 3, 1, 1)];
    nestedOuter.y = 10;
    turned.addChild(nestedOuter);
    turned.rotation = 15;
    turned.x = 280;
    turned.y = 190;
    addChild(turned);
    all.push(knock, nestedOuter);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function add(s:Sprite, x:Number, y:Number, filters:Array):Sprite {
    s.x = x;
    s.y = y;
    s.filters = filters;
    s.cacheAsBitmap = true;
    addChild(s);
    all.push(s);
    return s;
  }

  private function item(colour:uint):Sprite {
    var s:Sprite = new Sprite();
    var sh:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(90, 60, 0.4, 0, 0);
    sh.graphics.lineStyle(3, 0x000000, 0.6);
    sh.graphics.beginGradientFill("linear", [0xffffff, colour], [1, 1], [0, 255], m);
    sh.graphics.drawRoundRect(0, 0, 90, 60, 14, 14);
    sh.graphics.endFill();
    sh.graphics.lineStyle(5, colour, 0.7, false, "normal", "round", "round");
    sh.graphics.moveTo(10, 50);
    sh.graphics.lineTo(45, 10);
    sh.graphics.lineTo(80, 50);
    s.addChild(sh);
    return s;
  }

  private function onFrame(e:Event):void {
    frame++;
    growing.filters = [new BlurFilter(1 + frame, 1 + frame, 1)];
    moving.x = 140 + (frame % 3) * 4;
    var line:Array = [];
    for (var i:int = 0; i < all.length; i++)
      line.push(Math.round(all[i].width) + "x" + Math.round(all[i].height));
    trace(frame + ": " + line.join(", "));
  }
}
}
