// Loads "child.swf" (LoaderTimersChild) and, once its timer and interval
// have run, unloads it with unloadAndStop: the child's timers, intervals
// and timeouts stop for good, while this movie's own timer goes on.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.net.URLRequest;
import tevix.utils.Timer;

public class LoaderTimers extends Sprite {
    private var loader:Loader = new Loader();
    private var child:Object;
    private var own:Timer = new Timer(10);
    private var ownTicks:int = 0;
    private var ticksAt:int, intervalsAt:int, ownAt:int;
    private var waited:int = 0;

    public function LoaderTimers() {
        own.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { ownTicks++; });
        own.start();
        addChild(loader);
        loader.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            child = loader.content;
            addEventListener(Event.ENTER_FRAME, untilTicked);
        });
        loader.load(new URLRequest("child.swf"));
    }

    private function untilTicked(e:Event):void {
        if (child.ticks < 2 || child.intervals < 2) return;
        removeEventListener(Event.ENTER_FRAME, untilTicked);
        child.arm();
        loader.unloadAndStop();
        trace("parent: stopped, child's timer running " + child.timer.running + ", own running " + own.running);
        ticksAt = child.ticks;
        intervalsAt = child.intervals;
        ownAt = ownTicks;
        addEventListener(Event.ENTER_FRAME, afterwards);
    }

    private function afterwards(e:Event):void {
        if (++waited < 12) return;
        removeEventListener(Event.ENTER_FRAME, afterwards);
        trace("parent: child's timer ticked again " + (child.ticks != ticksAt) + ", interval " +
              (child.intervals != intervalsAt) + ", timeout " + child.timedOut);
        trace("parent: own timer goes on " + (ownTicks > ownAt));
        trace("parent: done");
    }
}
}
