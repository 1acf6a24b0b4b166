// qel: --frames 8 --device phone --input @DIR@/touch.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TouchEvent;
import tevix.ui.Mouse;
import tevix.ui.Multitouch;

// A phone tells five touch points apart, before and after its stage input
// exists; the device shows no cursor, so Mouse.cursor stays null whatever
// script sets.
public class TouchPointsPhone extends Sprite {
  public function TouchPointsPhone() {
    trace("at start: " + Multitouch.maxTouchPoints + " points, cursor " + Mouse.supportsCursor + " " + Mouse.cursor +
          ", native " + Mouse.supportsNativeCursor);
    for each (var name:String in ["hand", "bogus", null]) {
      Mouse.cursor = name;
      trace("cursor set to " + name + " reads " + Mouse.cursor);
    }
    Multitouch.inputMode = "touchPoint";
    graphics.beginFill(0xff0000);
    graphics.drawRect(0, 0, 200, 200);
    addEventListener(TouchEvent.TOUCH_BEGIN, function(e:TouchEvent):void {
      trace("after input: " + Multitouch.maxTouchPoints + " points, cursor " + Mouse.cursor);
    });
  }
}
}
