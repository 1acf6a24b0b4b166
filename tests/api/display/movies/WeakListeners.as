package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.EventDispatcher;

// Weakly held listeners stop being called once collected; strong ones stay.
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
    }

    private function makeListener(kind:String):Function {
        var box:Array = [kind];
        return function(e:Event):void { counts[box[0]] = int(counts[box[0]]) + 1; };
    }

    public var counts:Object = {};

    private function fire():void {
        counts = {};
        source.dispatchEvent(new Event("tick"));
        trace("weak " + int(counts["weak"]) + " strong " + int(counts["strong"]));
    }
}
}
