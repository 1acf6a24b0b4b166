// qel: --frames 3
// A scrollRect turned with its sprite, and one inside a turned parent: the
// GPU renderer clips to them with stencil masks. The GPU frame tests draw
// it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;

public class GpuTurnedClip extends Sprite {
  private var turned:Sprite = new Sprite();
  private var parentTurned:Sprite = new Sprite();
  private var frames:int = 0;

  public function GpuTurnedClip() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 200, 150);
    addChild(bg);
    turned.addChild(bar(0xa02060));
    turned.scrollRect = new Rectangle(-20, -8, 40, 16);
    turned.x = 60;
    turned.y = 50;
    turned.rotation = 20;
    addChild(turned);
    var inner:Sprite = new Sprite();
    inner.addChild(bar(0x2060a0));
    inner.scrollRect = new Rectangle(-25, -6, 50, 12);
    parentTurned.addChild(inner);
    parentTurned.x = 140;
    parentTurned.y = 100;
    parentTurned.rotation = -35;
    addChild(parentTurned);
    trace("children: " + numChildren);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function bar(colour:uint):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(colour);
    s.graphics.drawRect(-30, -5, 60, 10);
    s.graphics.endFill();
    return s;
  }

  private function onFrame(e:Event):void {
    frames++;
    turned.rotation = 20 + frames * 3;
    parentTurned.rotation = -35 - frames * 4;
    if (frames == 2) trace("turning");
  }
}
}
