package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.utils.Timer;

// The sample application: greets, counts its frames, ticks a timer on the
// player's clock and answers the pointer and keys the input script sends.
public class Hello extends MovieClip {
    private var m_frames:int = 0;

    public function Hello() {
        trace("hello from the sample");
        addEventListener(Event.ENTER_FRAME, onFrame);
        var timer:Timer = new Timer(100, 3);
        timer.addEventListener(TimerEvent.TIMER, onTick);
        timer.start();
        for each (var type:String in ["mouseDown", "mouseUp", "keyDown", "touchBegin"])
            addEventListener(type, onInput);
    }

    private function onFrame(e:Event):void {
        m_frames++;
        if (m_frames % 10 == 0) trace("frame " + m_frames);
    }

    private function onTick(e:TimerEvent):void {
        trace("tick " + Timer(e.target).currentCount);
    }

    private function onInput(e:Event):void {
        trace("input " + e.type);
    }
}
}
