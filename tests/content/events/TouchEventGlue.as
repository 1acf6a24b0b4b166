// qel: --frames 8 --input @DIR@/touch.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.GestureEvent;
import tevix.events.PressAndTapGestureEvent;
import tevix.events.TouchEvent;
import tevix.events.TransformGestureEvent;
import tevix.ui.Multitouch;
import tevix.utils.ByteArray;

// The touch and gesture events as script makes them and as the player
// makes them from input: defaults, text forms, copies with their samples,
// and stage points through the target.
public class TouchEventGlue extends Sprite {
  public function TouchEventGlue() {
    Multitouch.inputMode = "touchPoint";
    graphics.beginFill(0xff0000);
    graphics.drawRect(0, 0, 200, 200);
    addEventListener(TouchEvent.TOUCH_BEGIN, function(e:TouchEvent):void {
      trace("from input: intent " + e.touchIntent + ", samples " + e.getSamples(new ByteArray()));
    });

    var t:TouchEvent = new TouchEvent(TouchEvent.TOUCH_TAP);
    trace("defaults: intent " + t.touchIntent + ", stageX " + t.stageX + ", tool 0 " + t.isToolButtonDown(0));
    trace(t);
    trace(new GestureEvent(GestureEvent.GESTURE_TWO_FINGER_TAP, true, false, "begin", 1, 2));
    trace(new TransformGestureEvent(TransformGestureEvent.GESTURE_ZOOM, true, false, "update", 1, 2, 1.5, 2, 45, 3, 4,
                                    true));
    trace(new PressAndTapGestureEvent(PressAndTapGestureEvent.GESTURE_PRESS_AND_TAP, true, false, "end", 1, 2, 3, 4));

    var b:ByteArray = new ByteArray();
    for each (var f:Number in [1.5, 2.5, 0.5, 3, 4, 1]) b.writeFloat(f);
    b.position = 0;
    var s:TouchEvent = new TouchEvent(TouchEvent.TOUCH_MOVE, true, false, 1, true, 5, 6, 1, 1, 1, null, false, false,
                                      false, false, false, 10, "pen", b);
    var copy:TouchEvent = TouchEvent(s.clone());
    var out:ByteArray = new ByteArray();
    trace("copy: " + copy.getSamples(out) + " samples, " + out.length + " bytes, intent " + copy.touchIntent);
    out.position = 0;
    var values:Array = [];
    while (out.bytesAvailable >= 4) values.push(out.readFloat());
    trace("copy values " + values.join(" "));

    var holder:Sprite = new Sprite();
    holder.x = 10;
    addChild(holder);
    holder.addEventListener(TouchEvent.TOUCH_TAP, function(e:TouchEvent):void { trace("touch stage " + e.stageX + " " + e.stageY); });
    holder.addEventListener(PressAndTapGestureEvent.GESTURE_PRESS_AND_TAP, function(e:PressAndTapGestureEvent):void {
      trace("tap stage " + e.tapStageX + " " + e.tapStageY);
    });
    holder.dispatchEvent(new TouchEvent(TouchEvent.TOUCH_TAP, true, false, 0, false, -1.237, 1.249));
    holder.dispatchEvent(new PressAndTapGestureEvent(PressAndTapGestureEvent.GESTURE_PRESS_AND_TAP, true, false, null, 0,
                                                     0, 2.5, NaN));
    var plain:EventDispatcher = new EventDispatcher();
    plain.addEventListener(GestureEvent.GESTURE_TWO_FINGER_TAP, function(e:GestureEvent):void {
      trace("not a display object: stage " + e.stageX + " " + e.stageY);
    });
    plain.dispatchEvent(new GestureEvent(GestureEvent.GESTURE_TWO_FINGER_TAP, true, false, null, 1, 2));
  }
}
}
