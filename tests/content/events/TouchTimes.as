// qel: --frames 12 --input @DIR@/touch.txt
package {
import tevix.display.Sprite;
import tevix.events.TouchEvent;
import tevix.ui.Multitouch;
import tevix.utils.getTimer;

// Touch events from input carry the time of their record, counted from the
// player's start as getTimer counts.
public class TouchTimes extends Sprite {
  public function TouchTimes() {
    Multitouch.inputMode = "touchPoint";
    graphics.beginFill(0xff0000);
    graphics.drawRect(0, 0, 200, 200);
    for each (var type:String in [TouchEvent.TOUCH_BEGIN, TouchEvent.TOUCH_MOVE, TouchEvent.TOUCH_END]) {
      addEventListener(type, function(e:TouchEvent):void {
        trace(e.type + " timestamp " + e.timestamp + " as getTimer " + (e.timestamp == getTimer()));
      });
    }
    trace("made: a new event's timestamp " + new TouchEvent(TouchEvent.TOUCH_BEGIN).timestamp);
  }
}
}
