// qel: --frames 30
// So many translucent strokes (2800, each a layer of its own, told apart by
// depth) that the depths between two clears of the depth buffer run out
// within the run, in the middle of a frame: short crossing pairs in a grid,
// and a stroked frame around them moved a pixel each frame, so that each
// frame redraws the region of the grid (not the whole stage, whose clear
// would start the depths again). The GPU frame tests draw it in cpu and
// gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuStrokeDepthsRunOut extends Sprite {
  private var mover:Shape;
  private var frames:int = 0;

  public function GpuStrokeDepthsRunOut() {
    for (var i:int = 0; i < 1400; i++) {
      var x:Number = 6 + (i % 50) * 10.5, y:Number = 6 + int(i / 50) * 11;
      for (var k:int = 0; k < 2; k++) {
        var line:Shape = new Shape();
        line.graphics.lineStyle(3, ((i * 7 + k * 131) * 0x10305) & 0xffffff, 0.5);
        line.graphics.moveTo(x, y + k * 8);
        line.graphics.lineTo(x + 8, y + 8 - k * 8);
        addChild(line);
      }
    }
    mover = new Shape();
    mover.graphics.lineStyle(4, 0x2040ff, 0.5);
    mover.graphics.drawRect(0, 0, 526, 312);
    mover.x = 2;
    mover.y = 2;
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    mover.x = 2 + frames;
    trace("frame " + frames + " mover " + mover.x);
  }
}
}
