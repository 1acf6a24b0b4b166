// qel: --frames 36 --input @DIR@/update-after.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.KeyboardEvent;
import tevix.events.MouseEvent;
import tevix.events.TimerEvent;
import tevix.events.TouchEvent;
import tevix.ui.Multitouch;
import tevix.utils.Timer;
// updateAfterEvent draws the stage as soon as the event's handling ends:
// a handler that invalidates the stage and asks for it sees "render" right
// after its event, before the next frame's enterFrame (input) or before the
// frame's own work goes on (a timer); one that only invalidates sees it at
// the frame's render, after enterFrame and after exitFrame. Mouse, key,
// touch (after the mouse event it stands for) and timer events alike.
public class UpdateAfterEvent extends Sprite {
    private var log:Array = [];
    private var frames:int = 0;

    public function UpdateAfterEvent() {
        Multitouch.inputMode = "touchPoint";
        stage.addEventListener(Event.RENDER, function (e:Event):void { log.push("render"); });
        addEventListener(Event.ENTER_FRAME, enter);
        addEventListener(Event.EXIT_FRAME, function (e:Event):void { if (log.length) log.push("exit"); });
        stage.addEventListener(MouseEvent.MOUSE_DOWN, function (e:MouseEvent):void { note("mouseDown", e, false); });
        stage.addEventListener(MouseEvent.MOUSE_UP, function (e:MouseEvent):void { note("mouseUp", e, true); });
        stage.addEventListener(KeyboardEvent.KEY_DOWN, function (e:KeyboardEvent):void { note("keyDown", e, true); });
        stage.addEventListener(TouchEvent.TOUCH_BEGIN, function (e:TouchEvent):void { note("touchBegin", e, true); });
        stage.addEventListener(TouchEvent.TOUCH_END, function (e:TouchEvent):void { note("touchEnd", e, false); });
    }

    private function note(what:String, e:Object, update:Boolean):void {
        stage.invalidate();
        log.push(what + (update ? " updated" : ""));
        if (update) e.updateAfterEvent();
    }

    private function enter(e:Event):void {
        frames++;
        if (log.length) {
            log.push("enter");
            trace(log.join(", "));
            log = [];
        }
        if (frames == 24 || frames == 28) {
            // One timer event each: the first asks for the update, the second
            // does not.
            var update:Boolean = frames == 24;
            var t:Timer = new Timer(1, 1);
            t.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void { note("timer", ev, update); });
            t.start();
        }
        if (frames == 32) {
            // Outside any event's handling the render is the frame's.
            stage.invalidate();
            log.push("invalidated");
        }
    }
}
}
