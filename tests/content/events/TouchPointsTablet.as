// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.ui.Multitouch;

// A tablet (the default device) tells eleven touch points apart, also
// before any input has reached the stage.
public class TouchPointsTablet extends Sprite {
  public function TouchPointsTablet() {
    trace("constructor: " + Multitouch.maxTouchPoints);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      removeEventListener(Event.ENTER_FRAME, arguments.callee);
      trace("first frame: " + Multitouch.maxTouchPoints + " " + Multitouch.supportsTouchEvents + " " +
            Multitouch.supportedGestures);
    });
  }
}
}
