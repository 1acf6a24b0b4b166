// qel: --seconds 8 --input @DIR@/gestures-input.txt --end-on-trace done
// The gestures the shell recognises from touches in the gesture input mode:
// a swipe of one finger (64 points along, 32 across at most, once a finger),
// a two-finger tap (both lift within half a second of the first), and the
// two-finger transform that starts once a finger has moved 20 points: zoom
// past 16 points of spread, rotate past 6 degrees, pan past 20 points only
// while neither of the others is seen. Values are the change since the
// update before; the point is the middle of where the fingers went down.
package {
import tevix.display.Sprite;
import tevix.events.GestureEvent;
import tevix.events.MouseEvent;
import tevix.events.PressAndTapGestureEvent;
import tevix.events.TouchEvent;
import tevix.events.TransformGestureEvent;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;
import tevix.utils.getTimer;

public class Gestures extends Sprite {
    public function Gestures() {
        Multitouch.inputMode = MultitouchInputMode.GESTURE;
        graphics.beginFill(0x808080);
        graphics.drawRect(0, 0, 550, 400);
        graphics.endFill();
        for each (var g:String in [TransformGestureEvent.GESTURE_SWIPE, TransformGestureEvent.GESTURE_ZOOM,
                                   TransformGestureEvent.GESTURE_ROTATE, TransformGestureEvent.GESTURE_PAN,
                                   GestureEvent.GESTURE_TWO_FINGER_TAP, PressAndTapGestureEvent.GESTURE_PRESS_AND_TAP])
            addEventListener(g, gesture);
        for each (var m:String in [MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP])
            addEventListener(m, pointer);
        addEventListener(TouchEvent.TOUCH_BEGIN, function(e:TouchEvent):void {
            trace("touch event in gesture mode");
        });
    }

    private function kind(e:GestureEvent):String {
        if (e is TransformGestureEvent) return "transform";
        if (e is PressAndTapGestureEvent) return "pressAndTap";
        return "plain";
    }

    private function gesture(e:GestureEvent):void {
        var line:String = e.type + " " + kind(e) + " " + e.phase + " at " + e.localX + "," + e.localY;
        var t:TransformGestureEvent = e as TransformGestureEvent;
        if (t) line += " scale " + t.scaleX + "," + t.scaleY + " rotation " + t.rotation + " offset " + t.offsetX +
                       "," + t.offsetY;
        trace(line);
    }

    private function pointer(e:MouseEvent):void {
        trace(e.type + " at " + e.stageX + "," + e.stageY);
        if (e.type == MouseEvent.MOUSE_UP && e.stageX == 500) trace("done");
    }
}
}
