// qel: --frames 4
// A chain of 40 sprites, each holding the next, each cached as a bitmap
// (every third one filtered too, every fifth one masked inside): the GPU
// draws the outer levels into textures while their memory allows and the
// levels past that through the software surfaces, and draws every frame
// (none is declined). The innermost level moves every frame. The GPU
// frame tests draw it in cpu and gpu mode and compare the pictures. Each
// frame traces the chain's rounded bounds.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.GlowFilter;

public class GpuCacheNesting extends Sprite {
  private var frame:int = 0;
  private var innermost:Sprite;
  private var outer:Sprite;

  public function GpuCacheNesting() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0f0f0);
    bg.graphics.drawRect(0, 0, 400, 300);
    bg.graphics.endFill();
    addChild(bg);
    var top:Sprite = this;
    for (var i:int = 0; i < 40; i++) {
      var s:Sprite = new Sprite();
      s.graphics.lineStyle(2, 0x000000, 0.5);
      s.graphics.beginFill(0x102030 * (i % 7) + 0x404040, 0.8);
      s.graphics.drawRect(0, 0, 360 - i * 8, 260 - i * 6);
      s.graphics.endFill();
      s.x = 4;
      s.y = 3;
      s.cacheAsBitmap = true;
      if (i % 3 == 2)
        s.filters = [new GlowFilter(0xffffff, 0.6, 4, 4, 1, 1)];
      if (i % 5 == 4) {
        var m:Shape = new Shape();
        m.graphics.beginFill(0);
        m.graphics.drawEllipse(0, 0, 360 - i * 8, 260 - i * 6);
        m.graphics.endFill();
        s.addChild(m);
        var c:Shape = new Shape();
        c.graphics.beginFill(0xc04020);
        c.graphics.drawRect(0, 0, 60, 40);
        c.graphics.endFill();
        c.mask = m;
        s.addChild(c);
      }
      top.addChild(s);
      if (i == 0)
        outer = s;
      top = s;
    }
    innermost = top;
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frame++;
    innermost.x = 4 + frame * 3;
    trace(frame + ": " + Math.round(outer.width) + "x" + Math.round(outer.height));
  }
}
}
