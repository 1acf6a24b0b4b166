// qel: --frames 3
// Filtered sprites whose content has what the filter's input surface must
// draw as the software does: "alpha" and "erase" children (the surface
// keeps its alpha), a translucent stroke crossing itself, a masked child, a
// nested cached surface, a "multiply" child read back over the surface and
// a "layer" group, each under a glow, a drop shadow or a blur, one whose
// content moves each frame, all placed between pixels. The GPU frame tests draw it in cpu and gpu mode
// and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.filters.DropShadowFilter;
import tevix.filters.GlowFilter;

public class GpuGlowErase extends Sprite {
  private var mover:Shape;

  private function circle(colour:uint, alpha:Number, x:Number, y:Number, r:Number, mode:String):Shape {
    var c:Shape = new Shape();
    c.graphics.beginFill(colour, alpha);
    c.graphics.drawCircle(x, y, r);
    c.blendMode = mode;
    return c;
  }

  public function GpuGlowErase() {
    var modes:Array = ["alpha", "erase"];
    for (var k:int = 0; k < 8; k++)
      for (var m:int = 0; m < 2; m++) {
        var host:Sprite = new Sprite();
        host.graphics.beginFill(0x0000ff);
        host.graphics.drawRect(0, 0, 60, 60);
        var c:Shape = circle(0xff0000, 0.5, 30, 30, 19, modes[m]);
        if (k == 1) {
          // A cached surface inside the filtered one.
          var cached:Sprite = new Sprite();
          cached.graphics.beginFill(0xffcc00, 0.7);
          cached.graphics.drawRoundRect(8, 36, 44, 18, 9, 9);
          cached.cacheAsBitmap = true;
          cached.rotation = 4;
          host.addChild(cached);
        } else if (k == 2) {
          // A masked child.
          var masked:Shape = circle(0x00ffff, 0.8, 20, 20, 16, "normal");
          var mask:Shape = new Shape();
          mask.graphics.beginFill(0);
          mask.graphics.drawRect(10, 4, 14, 40);
          host.addChild(mask);
          masked.mask = mask;
          host.addChild(masked);
        } else if (k == 3) {
          // A translucent stroke crossing itself, and a multiply child.
          host.graphics.lineStyle(5, 0xffffff, 0.6);
          host.graphics.moveTo(4, 4);
          host.graphics.lineTo(56, 50);
          host.graphics.lineTo(56, 8);
          host.graphics.lineTo(6, 54);
          host.addChild(circle(0x80ff40, 1, 44, 16, 12, "multiply"));
        } else if (k == 4) {
          // The child in a "layer" group of its own beside a normal one.
          var group:Sprite = new Sprite();
          group.blendMode = "layer";
          group.addChild(circle(0xff8000, 1, 18, 42, 12, "normal"));
          group.addChild(c);
          host.addChild(group);
          c = null;
        } else if (k == 5) {
          mover = c;
        } else if (k >= 6) {
          // The circle in a sprite of its own (in a "layer" group or not)
          // over a larger square.
          host.graphics.clear();
          host.graphics.beginFill(0x3080c0);
          host.graphics.drawRect(0, 0, 80, 80);
          host.cacheAsBitmap = m == 1;
          var inner:Sprite = new Sprite();
          if (k == 7)
            inner.blendMode = "layer";
          inner.addChild(circle(0xff0000, 0.5, 40, 40, 25, modes[m]));
          host.addChild(inner);
          c = null;
        }
        if (c)
          host.addChild(c);
        if (k == 3)
          host.filters = [new DropShadowFilter(5, 45, 0x000000, 0.8, 6, 6, 1, 1)];
        else if (k == 4)
          host.filters = [new BlurFilter(4, 4, 2), new GlowFilter(0xff00ff, 1, 5, 5, 2, 1)];
        else
          host.filters = [new GlowFilter(0x00ff00, 1, 6, 6, 2, 1)];
        var n:int = k * 2 + m;
        // Placed between pixels: a half, a quarter, none.
        host.x = 12 + (n % 6) * 88 + [0.5, 0.25, 0][n % 3];
        host.y = 14 + int(n / 6) * 100 + [0, 0.5, 1.5, 0.25][n % 4];
        addChild(host);
      }
    addEventListener(Event.ENTER_FRAME, step);
    trace("hosts " + numChildren);
  }

  private function step(e:Event):void {
    mover.x += 3;
    mover.y += 1;
  }
}
}
