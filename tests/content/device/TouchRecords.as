// qel: --frames 40 --input @DIR@/touch-records-input.txt
// The stage view's touch records in the touch-point mode: a finger that
// goes down is over its object at once (its record carries begin and move,
// so the over and roll-over events come with the begin, with no touchMove);
// a later move sends touchMove; the first finger of an empty list is the
// primary point and the mouse, pressed once without an extra move.
package {
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.events.TouchEvent;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;

public class TouchRecords extends Sprite {
    public function TouchRecords() {
        Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
        var pad:Sprite = new Sprite();
        pad.name = "pad";
        pad.graphics.beginFill(0x808080);
        pad.graphics.drawRect(0, 0, 200, 200);
        pad.graphics.endFill();
        addChild(pad);
        for each (var t:String in [TouchEvent.TOUCH_BEGIN, TouchEvent.TOUCH_MOVE, TouchEvent.TOUCH_END,
                                   TouchEvent.TOUCH_TAP, TouchEvent.TOUCH_OVER, TouchEvent.TOUCH_OUT,
                                   TouchEvent.TOUCH_ROLL_OVER, TouchEvent.TOUCH_ROLL_OUT])
            pad.addEventListener(t, touched);
        for each (var m:String in [MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_MOVE, MouseEvent.MOUSE_UP])
            pad.addEventListener(m, pointer);
    }

    private function touched(e:TouchEvent):void {
        trace(e.type + " " + e.touchPointID + (e.isPrimaryTouchPoint ? " primary" : "") + " at " + e.localX + "," +
              e.localY);
    }

    private function pointer(e:MouseEvent):void {
        trace(e.type + " at " + e.localX + "," + e.localY);
    }
}
}
