package {
import tevix.display.MovieClip;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
import tevix.utils.clearInterval;
import tevix.utils.clearTimeout;
import tevix.utils.getTimer;
import tevix.utils.setInterval;
import tevix.utils.setTimeout;

// Timers, timeouts and intervals on the player's clock; every line carries
// the time it ran at.
public class Timers extends MovieClip {
    private var t0:int;
    private var interval:uint;
    private var intervalCalls:int = 0;

    public function Timers() {
        t0 = getTimer();
        var t:Timer = new Timer(100, 3);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
            trace("timer " + t.currentCount + " at " + (getTimer() - t0) + " running " + t.running);
        });
        t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
            trace("complete at " + (getTimer() - t0) + " running " + t.running);
        });
        t.start();
        setTimeout(function(a:String, b:int):void { trace("timeout " + a + " " + b + " at " + (getTimer() - t0)); }, 250, "x", 7);
        var never:uint = setTimeout(function():void { trace("cleared timeout must not run"); }, 50);
        clearTimeout(never);
        interval = setInterval(function():void {
            intervalCalls++;
            trace("interval " + intervalCalls + " at " + (getTimer() - t0));
            if (intervalCalls == 2) clearInterval(interval);
        }, 120);
        trace("ids " + (interval > never) + " running " + t.running);
        try {
            new Timer(-1);
        } catch (e:RangeError) {
            trace("bad delay " + e.errorID);
        }
    }
}
}
