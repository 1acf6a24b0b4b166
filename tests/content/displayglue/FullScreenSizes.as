// qel: --frames 4
package {
import tevix.display.Sprite;
import tevix.events.StageOrientationEvent;
import tevix.geom.Rectangle;

// The sizes full screen would have: the screen in device pixels (for a
// bundle of standard resolution the tablet's 1024 x 768 points, one pixel
// each) with its longer side upright while the interface
// stands upright and across once it is turned, and the full-screen source
// rectangle, its edges rounded to whole pixels with halves to even and
// its sides kept to 2880.
public class FullScreenSizes extends Sprite {
  public function FullScreenSizes() {
    trace("upright: " + stage.fullScreenWidth + " x " + stage.fullScreenHeight);
    stage.addEventListener(StageOrientationEvent.ORIENTATION_CHANGE, function(e:StageOrientationEvent):void {
      trace(e.afterOrientation + ": " + stage.fullScreenWidth + " x " + stage.fullScreenHeight);
    });
    stage.setOrientation("rotatedRight");
    for each (var r:Rectangle in [new Rectangle(0.5, 1.5, 2, 2), new Rectangle(2.5, 3.5, 10.5, 0.5),
                                  new Rectangle(-1.5, 0, 3, 3), new Rectangle(0, 0, 5000, 4000),
                                  new Rectangle(10, 10, -1, 5)]) {
      stage.fullScreenSourceRect = r;
      trace("source " + r + " -> " + stage.fullScreenSourceRect);
    }
  }
}
}
