// qel: --frames 3
// A stage with what the GPU renderer does not draw itself yet: a script
// mask and a multiply blend. The GPU frame tests run it in gpu mode, where
// every frame must be the software renderer's picture exactly.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuDeclined extends Sprite {
  private var masked:Shape;

  public function GpuDeclined() {
    masked = new Shape();
    masked.graphics.beginFill(0x2080c0);
    masked.graphics.drawRect(0, 0, 120, 80);
    masked.graphics.endFill();
    masked.x = 20;
    masked.y = 20;
    var m:Shape = new Shape();
    m.graphics.beginFill(0);
    m.graphics.drawCircle(80, 60, 35);
    m.graphics.endFill();
    addChild(m);
    masked.mask = m;
    addChild(masked);
    var over:Shape = new Shape();
    over.graphics.beginFill(0xc0c020);
    over.graphics.drawRect(60, 40, 100, 60);
    over.graphics.endFill();
    over.blendMode = "multiply";
    addChild(over);
    trace("mask: " + (masked.mask == m) + ", blend: " + over.blendMode);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    masked.x += 2;
  }
}
}
