package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
// The stage's paints, a kept surface's and BitmapData.draw's, each measured
// on its own: a shape moves for four frames past a picture kept as a bitmap;
// in the fifth a shape is drawn into a bitmap, and so is an empty one; then
// nothing changes, and nothing more is painted.
public class TelemetryPaint extends Sprite {
  private var frames:int = 0;
  private var mover:Shape = new Shape();
  public function TelemetryPaint() {
    var kept:Sprite = new Sprite();
    kept.graphics.beginFill(0x993366);
    kept.graphics.drawRect(0, 0, 20, 20);
    kept.graphics.endFill();
    kept.x = 60;
    kept.y = 60;
    kept.cacheAsBitmap = true;
    addChild(kept);
    mover.graphics.beginFill(0x336699);
    mover.graphics.drawRect(0, 0, 10, 10);
    mover.graphics.endFill();
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function onFrame(e:Event):void {
    frames++;
    if (frames <= 4) mover.x = frames * 12;
    if (frames == 5) {
      var bd:BitmapData = new BitmapData(16, 16, true, 0);
      var dot:Shape = new Shape();
      dot.graphics.beginFill(0xff0000);
      dot.graphics.drawRect(2, 2, 8, 8);
      dot.graphics.endFill();
      bd.draw(dot);
      bd.draw(new Shape());
      trace("drawn " + bd.getPixel32(5, 5).toString(16) + " " + bd.getPixel32(12, 12).toString(16));
    }
    if (frames % 12 == 0) trace("frame " + frames);
  }
}
}
