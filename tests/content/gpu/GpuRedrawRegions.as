// qel: --frames 4
// The redraw regions shown in gpu mode: the GPU renderer draws the whole
// stage every frame, yet the outline marks only what changed, as in cpu
// mode. One sprite moves by less than its width each frame, so that its old
// and new bounds make one region in both modes; a still shape beside it is
// never outlined after the first frame. The GPU frame tests draw it in cpu
// and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.profiler.showRedrawRegions;

public class GpuRedrawRegions extends Sprite {
  private var mover:Sprite;
  private var frames:int = 0;

  public function GpuRedrawRegions() {
    showRedrawRegions(true, 0x0000ff);
    mover = new Sprite();
    mover.graphics.beginFill(0x40a040);
    mover.graphics.drawRect(0, 0, 60, 40);
    mover.graphics.endFill();
    mover.x = 40;
    mover.y = 40;
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    // The still shape comes with the first frame's drawing (one region
    // with the mover's), then stays.
    if (frames == 1) {
      var still:Shape = new Shape();
      still.graphics.beginFill(0xa04040);
      still.graphics.drawCircle(70, 60, 15);
      still.graphics.endFill();
      addChild(still);
    }
    mover.x = 40 + frames * 12;
    trace("frame " + frames + " mover at " + mover.x);
  }
}
}
