package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.EventDispatcher;

// Weakly held listeners stop being called once collected; strong ones stay.
// A weakly held bound method lives as long as its receiver: the document's
// own method stays, that of an object nobody keeps goes.
public class WeakListeners extends MovieClip {
    public var source:EventDispatcher = new EventDispatcher();

    public function WeakListeners() {
        register();
        addFrameScript(0, fire, 1, fire, 3, fire);
    }

    private function register():void {
        for (var i:int = 0; i < 50; i++)
            source.addEventListener("tick", makeListener("weak"), false, 0, true);
        source.addEventListener("tick", makeListener("strong"), false, 0, false);
        source.addEventListener("tick", onTick, false, 0, true);
        // Registered twice: one registration.
        source.addEventListener("tick", onTick, false, 0, true);
        new Orphan(this).listenTo(source);
    }

    private function onTick(e:Event):void { counts["method"] = int(counts["method"]) + 1; }

    private function makeListener(kind:String):Function {
        var box:Array = [kind];
        return function(e:Event):void { counts[box[0]] = int(counts[box[0]]) + 1; };
    }

    public var counts:Object = {};

    private function fire():void {
        counts = {};
        source.dispatchEvent(new Event("tick"));
        trace("weak " + int(counts["weak"]) + " strong " + int(counts["strong"]) + " method " + int(counts["method"]) +
              " orphan " + int(counts["orphan"]));
    }
}
}

import tevix.events.Event;
import tevix.events.EventDispatcher;

class Orphan {
    private var owner:WeakListeners;
    public function Orphan(owner:WeakListeners) { this.owner = owner; }
    public function listenTo(d:EventDispatcher):void { d.addEventListener("tick", onTick, false, 0, true); }
    private function onTick(e:Event):void { owner.counts["orphan"] = int(owner.counts["orphan"]) + 1; }
}
