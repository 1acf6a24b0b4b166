package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.ThrottleEvent;

// Its script's own code traces when the script runs; the document
// constructor listens for the player's activation and throttle events on a plain
// dispatcher and for render on itself.
public class LazyInit extends MovieClip {
    public static var keep:EventDispatcher = new EventDispatcher();

    public function LazyInit() {
        trace("ctor");
        keep.addEventListener(Event.ACTIVATE, function(e:Event):void { trace("activate " + (e.target == keep)); });
        keep.addEventListener(Event.DEACTIVATE, function(e:Event):void { trace("deactivate"); });
        addEventListener(Event.RENDER, function(e:Event):void { trace("render " + e.eventPhase); });
        keep.addEventListener(ThrottleEvent.THROTTLE, function(e:ThrottleEvent):void {
            trace(e.type + " " + e.state + " " + e.targetFrameRate + " " + (e.target == keep));
        });
    }
}
}

trace("script ran");
