package {
import tevix.display.Sprite;
import tevix.events.Event;
// A movie that draws a little every frame, so that each tick has work to
// measure, and traces its frames.
public class TelemetryMovie extends Sprite {
  private var frames:int = 0;
  public function TelemetryMovie() {
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function onFrame(e:Event):void {
    frames++;
    graphics.clear();
    graphics.beginFill(0x336699);
    graphics.drawRect(frames % 50, 10, 40, 40);
    graphics.endFill();
    if (frames % 12 == 0) trace("frame " + frames);
  }
}
}
