package {
import tevix.display.Sprite;
import tevix.events.TouchEvent;
import tevix.geom.Rectangle;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;

// Two fingers drag two boxes at once: the first within bounds (its position
// clamped, each move carrying it from where the clamp left it), the second
// with its corner locked to the finger until a move stops its drag. A touch
// point the player does not track drags nothing. "done" follows the second
// finger's lift.
public class input_TouchDrag extends Sprite {
    private var a:Sprite;
    private var b:Sprite;

    public function input_TouchDrag() {
        Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
        a = box("a", 50, 50);
        b = box("b", 300, 50);
        a.startTouchDrag(7);
        a.stopTouchDrag(7);
        a.stopTouchDrag(0);
        trace("untracked point: " + where());
        a.addEventListener(TouchEvent.TOUCH_BEGIN, beginA);
        b.addEventListener(TouchEvent.TOUCH_BEGIN, beginB);
        stage.addEventListener(TouchEvent.TOUCH_MOVE, moved);
        stage.addEventListener(TouchEvent.TOUCH_END, ended);
    }

    private function box(name:String, x:Number, y:Number):Sprite {
        var s:Sprite = new Sprite();
        s.name = name;
        s.graphics.beginFill(0x808080);
        s.graphics.drawRect(0, 0, 100, 100);
        s.graphics.endFill();
        s.x = x;
        s.y = y;
        addChild(s);
        return s;
    }

    private function where():String {
        return "a " + a.x + "," + a.y + " b " + b.x + "," + b.y;
    }

    private function beginA(e:TouchEvent):void {
        // A rectangle of negative width is ordered: x from 0 to 120.
        a.startTouchDrag(e.touchPointID, false, new Rectangle(120.9, 0, -120, 40.5));
        trace("begin " + e.touchPointID + ": " + where());
    }

    private function beginB(e:TouchEvent):void {
        b.startTouchDrag(e.touchPointID, true);
        trace("begin " + e.touchPointID + ": " + where());
    }

    private function moved(e:TouchEvent):void {
        trace("move " + e.touchPointID + ": " + where());
        if (e.touchPointID == 1) {
            b.stopTouchDrag(1);
            // Stopping twice, or a point that is not dragging, changes nothing.
            b.stopTouchDrag(1);
            b.stopTouchDrag(5);
        }
    }

    private function ended(e:TouchEvent):void {
        trace("end " + e.touchPointID + ": " + where());
        if (e.touchPointID == 1) trace("done");
    }
}
}
