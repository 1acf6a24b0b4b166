// qel: --frames 4
// Cached sprites whose subtrees nest more masks (nine) or blend layers
// (ten) than a GPU surface has stencil bits or layers for, beside shapes the
// GPU draws: only those surfaces are drawn by the software renderer into
// their pictures, and the frame is still drawn by the GPU (it once fell
// back to the software renderer whole). A cached sprite within the limits
// (seven masks) stays on the GPU. The cached sprites move each frame. The
// GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuDeepSurfaces extends Sprite {
  private var cached:Array = [];
  private var frames:int = 0;

  public function GpuDeepSurfaces() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xe8e0c8);
    bg.graphics.drawRect(0, 0, 550, 400);
    bg.graphics.endFill();
    bg.graphics.beginFill(0x3060a0, 0.7);
    bg.graphics.drawCircle(460, 320, 70);
    bg.graphics.endFill();
    addChild(bg);
    cached.push(masked(9, 20, 20));
    cached.push(masked(7, 20, 210));
    cached.push(layered(10, 280, 20));
    for each (var c:Sprite in cached) {
      c.cacheAsBitmap = true;
      addChild(c);
    }
    var over:Shape = new Shape();
    over.graphics.lineStyle(3, 0x802020);
    over.graphics.moveTo(10, 390);
    over.graphics.curveTo(275, 150, 540, 390);
    addChild(over);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  // Masks nested n deep: each level a sprite with a fill and a circle mask.
  private function masked(n:int, x:Number, y:Number):Sprite {
    var top:Sprite = new Sprite();
    var parent:Sprite = top;
    for (var i:int = 0; i < n; i++) {
      var s:Sprite = new Sprite();
      var fill:Shape = new Shape();
      fill.graphics.beginFill(0x2080c0 + i * 0x121000);
      fill.graphics.drawRect(i * 5, i * 4, 220 - i * 10, 170 - i * 8);
      fill.graphics.endFill();
      s.addChild(fill);
      var m:Shape = new Shape();
      m.graphics.beginFill(0);
      m.graphics.drawCircle(110 + (i & 1) * 6, 85, 90 - i * 7);
      m.graphics.endFill();
      s.addChild(m);
      s.mask = m;
      parent.addChild(s);
      parent = s;
    }
    top.x = x;
    top.y = y;
    return top;
  }

  // Blend groups nested n deep, each over a shape of its own.
  private function layered(n:int, x:Number, y:Number):Sprite {
    var modes:Array = ["multiply", "screen", "difference", "layer", "lighten", "darken", "add", "subtract",
                       "overlay", "hardlight"];
    var top:Sprite = new Sprite();
    var under:Shape = new Shape();
    under.graphics.beginFill(0x406080);
    under.graphics.drawRect(0, 0, 240, 180);
    under.graphics.endFill();
    top.addChild(under);
    var parent:Sprite = top;
    for (var i:int = 0; i < n; i++) {
      var s:Sprite = new Sprite();
      var f:Shape = new Shape();
      f.graphics.beginFill(0x30a0f0 - i * 0x0a1010);
      f.graphics.drawRect(i * 8, i * 6, 240 - i * 16, 180 - i * 12);
      f.graphics.endFill();
      s.addChild(f);
      s.blendMode = modes[i % modes.length];
      parent.addChild(s);
      parent = s;
    }
    top.x = x;
    top.y = y;
    return top;
  }

  private function tick(e:Event):void {
    frames++;
    for each (var c:Sprite in cached) {
      c.x += 3;
      c.y += 1;
    }
    trace("frame " + frames);
  }
}
}
