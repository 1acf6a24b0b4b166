// qel: --frames 3
// window: <fullScreen>true</fullScreen>
package {
import tevix.display.Sprite;
import tevix.display.StageDisplayState;
import tevix.events.Event;
import tevix.events.FullScreenEvent;

// A descriptor whose initial window asks for full screen (the Info.plist's
// "UIStatusBarHidden") starts the stage in full screen: content reads it
// from its first line, without a "fullScreen" event, and may leave it.
public class FullScreenAtLaunch extends Sprite {
  private var frames:int = 0;

  public function FullScreenAtLaunch() {
    trace("at start " + stage.displayState);
    stage.addEventListener(FullScreenEvent.FULL_SCREEN, function(e:FullScreenEvent):void {
      trace("  heard fullScreen=" + e.fullScreen + ", now " + stage.displayState);
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frames++;
      if (frames == 1) {
        trace("first frame " + stage.displayState);
        stage.displayState = StageDisplayState.NORMAL;
        trace("left: " + stage.displayState);
      } else if (frames == 2) {
        stage.displayState = StageDisplayState.FULL_SCREEN;
        trace("entered again: " + stage.displayState);
      }
    });
  }
}
}
