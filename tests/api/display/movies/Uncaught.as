package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.UncaughtErrorEvent;
import tevix.utils.setTimeout;

// Errors that escape listeners: the movie's uncaught-error listener hears
// each; the first it lets through to the console, the second it prevents.
// A timer's error takes the same way.
// The movie goes on after both.
public class Uncaught extends MovieClip {
    private var n:int = 0;

    public function Uncaught() {
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
            trace("heard " + (e.error as Error).message + " cancelable " + e.cancelable + " bubbles " + e.bubbles);
            if ((e.error as Error).message == "second") e.preventDefault();
        });
        addEventListener(Event.ENTER_FRAME, function(e:Event):void {
            n++;
            if (n == 1) throw new Error("first");
            if (n == 2) throw new Error("second");
            trace("frame listener " + n);
        });
        addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("next listener " + n); });
        setTimeout(function():void { throw new Error("in a timer"); }, 10);
    }
}
}
