// qel: --frames 3
// A stage with what the GPU renderer does not draw itself: eight masks
// nested inside each other, one more than its stencil has bits for. The
// GPU frame tests run it in gpu mode, where every frame must be the
// software renderer's picture exactly.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuDeclined extends Sprite {
  private var outer:Sprite;

  public function GpuDeclined() {
    var parent:Sprite = this;
    for (var i:int = 0; i < 8; i++) {
      var s:Sprite = new Sprite();
      var fill:Shape = new Shape();
      fill.graphics.beginFill(0x2080c0 + i * 0x101000);
      fill.graphics.drawRect(i * 6, i * 4, 200 - i * 12, 150 - i * 8);
      fill.graphics.endFill();
      s.addChild(fill);
      var m:Shape = new Shape();
      m.graphics.beginFill(0);
      m.graphics.drawCircle(100, 75, 80 - i * 7);
      m.graphics.endFill();
      s.addChild(m);
      s.mask = m;
      parent.addChild(s);
      if (i == 0) outer = s;
      parent = s;
    }
    trace("nested masks: 8, outer masked: " + (outer.mask != null));
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    outer.x += 2;
  }
}
}
