package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.events.TouchEvent;
import tevix.events.TransformGestureEvent;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;

// Gesture input chosen before any input exists (the host makes its stage
// input at the first input event); two fingers on the pad pinch and pan it.
// Touch events must not arrive in this mode; only the first finger is the
// pointer. "done" follows the click of the first finger's lift.
public class input_Gestures extends Sprite {
    public function input_Gestures() {
        Multitouch.inputMode = MultitouchInputMode.GESTURE;
        var pad:Sprite = new Sprite();
        pad.name = "pad";
        pad.graphics.beginFill(0x808080);
        pad.graphics.drawRect(0, 0, 400, 200);
        pad.graphics.endFill();
        pad.x = 50;
        pad.y = 50;
        addChild(pad);
        for each (var g:String in [TransformGestureEvent.GESTURE_ZOOM, TransformGestureEvent.GESTURE_PAN])
            pad.addEventListener(g, gesture);
        pad.addEventListener(TouchEvent.TOUCH_BEGIN, touched);
        for each (var m:String in [MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP, MouseEvent.CLICK])
            pad.addEventListener(m, pointer);
        trace("mode " + Multitouch.inputMode);
    }

    private function gesture(e:TransformGestureEvent):void {
        trace(e.type + " " + e.phase + " on " + DisplayObject(e.target).name + " at " + e.localX + "," + e.localY +
              " scale " + e.scaleX + "," + e.scaleY + " offset " + e.offsetX + "," + e.offsetY);
    }

    private function pointer(e:MouseEvent):void {
        trace(e.type + " at " + e.localX + "," + e.localY);
        if (e.type == MouseEvent.CLICK) trace("done");
    }

    private function touched(e:TouchEvent):void {
        trace("touch event in gesture mode: " + e.type);
    }
}
}
