// Loaded by LoaderTimers: a timer and an interval that count, and a
// timeout the parent arms just before it unloads this movie.
package {
import tevix.display.Sprite;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
import tevix.utils.setInterval;
import tevix.utils.setTimeout;

public class LoaderTimersChild extends Sprite {
    public var ticks:int = 0;
    public var intervals:int = 0;
    public var timedOut:Boolean = false;
    public var timer:Timer = new Timer(20);

    public function LoaderTimersChild() {
        timer.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { ticks++; });
        timer.start();
        setInterval(function ():void { intervals++; }, 20);
    }

    public function arm():void {
        setTimeout(function ():void { timedOut = true; }, 50);
    }
}
}
