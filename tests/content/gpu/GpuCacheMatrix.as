// qel: --frames 8
// Cached surfaces under a cacheAsBitmapMatrix: a sprite of fills and
// translucent strokes cached at the identity and turned a little every
// frame (its picture drawn turned and smoothed), one cached at twice its
// size and drawn at its own, one cached at half and scaled up, one holding
// a mask and a multiply child, one whose content is redrawn at frame 4, and
// one with a drop shadow.
// The GPU frame tests draw it in cpu and gpu mode and compare the
// pictures. Each frame traces the sprites' rounded bounds.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.DropShadowFilter;
import tevix.geom.Matrix;

public class GpuCacheMatrix extends Sprite {
  private var frame:int = 0;
  private var turning:Sprite;
  private var redrawn:Shape = new Shape();
  private var all:Array = [];

  public function GpuCacheMatrix() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0ece0);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    addChild(bg);

    turning = add(item(0x2060c0), 70, 60, new Matrix());
    add(item(0xc04020), 160, 20, new Matrix(2, 0, 0, 2));
    var up:Sprite = add(item(0x40a060), 280, 20, new Matrix(0.5, 0, 0, 0.5));
    up.scaleX = up.scaleY = 1.2;

    var inside:Sprite = item(0x8040c0);
    var m:Shape = new Shape();
    m.graphics.beginFill(0);
    m.graphics.drawCircle(45, 30, 26);
    m.graphics.endFill();
    inside.addChild(m);
    inside.getChildAt(0).mask = m;
    var mul:Shape = new Shape();
    mul.graphics.beginFill(0xffa060);
    mul.graphics.drawRect(45, 5, 40, 50);
    mul.graphics.endFill();
    mul.blendMode = "multiply";
    inside.addChild(mul);
    var t:Sprite = add(inside, 40, 160, new Matrix(1.5, 0, 0, 1.5));
    t.rotation = -12;

    var r:Sprite = item(0xa0a000);
    redrawn.graphics.beginFill(0x202020);
    redrawn.graphics.drawCircle(20, 20, 10);
    redrawn.graphics.endFill();
    r.addChild(redrawn);
    add(r, 200, 170, new Matrix(1, 0, 0, 1));

    var shadowed:Sprite = add(item(0x806040), 300, 150, new Matrix(1.5, 0, 0, 1.5));
    shadowed.filters = [new DropShadowFilter(5, 45, 0x000000, 0.7, 4, 4, 1, 2)];
    shadowed.rotation = 8;

    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function add(s:Sprite, x:Number, y:Number, cache:Matrix):Sprite {
    s.x = x;
    s.y = y;
    s.cacheAsBitmap = true;
    s.cacheAsBitmapMatrix = cache;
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
    sh.graphics.lineStyle(6, colour, 0.6, false, "normal", "round", "round");
    sh.graphics.moveTo(10, 50);
    sh.graphics.lineTo(45, 10);
    sh.graphics.lineTo(80, 50);
    sh.graphics.lineTo(10, 25);
    s.addChild(sh);
    return s;
  }

  private function onFrame(e:Event):void {
    frame++;
    turning.rotation = frame * 4;
    if (frame == 4) {
      redrawn.graphics.clear();
      redrawn.graphics.beginFill(0x2020c0);
      redrawn.graphics.drawRect(50, 10, 25, 25);
      redrawn.graphics.endFill();
    }
    var line:Array = [];
    for (var i:int = 0; i < all.length; i++)
      line.push(Math.round(all[i].width) + "x" + Math.round(all[i].height));
    trace(frame + ": " + line.join(", "));
  }
}
}
