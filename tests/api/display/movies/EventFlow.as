package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventPhase;

// A tree of five levels under the document: the flow of one bubbling event
// through capture, target and bubbling, then the stop flags and priorities.
public class EventFlow extends MovieClip {
    private var levels:Array = [];

    public function EventFlow() {
        var parent:Sprite = this;
        levels.push(this);
        for (var i:int = 1; i < 5; i++) {
            var s:Sprite = new Sprite();
            s.name = "L" + i;
            parent.addChild(s);
            levels.push(s);
            parent = s;
        }
        name = "L0";
        flow();
        stops();
        priorities();
        defaults();
    }

    private function listen(target:Sprite, capture:Boolean):void {
        target.addEventListener("ping", function(e:Event):void {
            trace(Sprite(e.currentTarget).name + " phase " + e.eventPhase + " target " + Sprite(e.target).name);
        }, capture);
    }

    private function flow():void {
        trace("-- flow");
        for (var i:int = 0; i < 5; i++) {
            listen(levels[i], true);
            listen(levels[i], false);
        }
        var ok:Boolean = Sprite(levels[4]).dispatchEvent(new Event("ping", true));
        trace("returned " + ok);
        trace("-- not bubbling");
        Sprite(levels[3]).dispatchEvent(new Event("ping", false));
    }

    private function stops():void {
        trace("-- stopPropagation at target");
        var leaf:Sprite = levels[4];
        var mid:Sprite = levels[2];
        leaf.addEventListener("stop", function(e:Event):void { trace("leaf first"); e.stopPropagation(); });
        leaf.addEventListener("stop", function(e:Event):void { trace("leaf second"); });
        mid.addEventListener("stop", function(e:Event):void { trace("mid must not hear"); });
        leaf.dispatchEvent(new Event("stop", true));
        trace("-- stopImmediatePropagation");
        leaf.addEventListener("imm", function(e:Event):void { trace("imm first"); e.stopImmediatePropagation(); });
        leaf.addEventListener("imm", function(e:Event):void { trace("imm second must not run"); });
        mid.addEventListener("imm", function(e:Event):void { trace("mid must not hear"); });
        leaf.dispatchEvent(new Event("imm", true));
        trace("-- stopPropagation in capture");
        mid.addEventListener("cap", function(e:Event):void { trace("mid capture stops"); e.stopPropagation(); }, true);
        leaf.addEventListener("cap", function(e:Event):void { trace("leaf must not hear"); });
        leaf.dispatchEvent(new Event("cap", true));
    }

    private function priorities():void {
        trace("-- priorities");
        var s:Sprite = new Sprite();
        var f:Function = function(e:Event):void { trace("f (0, registered first)"); };
        s.addEventListener("p", f);
        s.addEventListener("p", function(e:Event):void { trace("g (10)"); }, false, 10);
        s.addEventListener("p", function(e:Event):void { trace("h (0)"); });
        s.addEventListener("p", function(e:Event):void { trace("k (-5)"); }, false, -5);
        // Registered again with another priority: kept once, at its first.
        s.addEventListener("p", f, false, 100);
        s.dispatchEvent(new Event("p"));
        trace("-- added and removed during the call");
        var late:Function = function(e:Event):void { trace("late must not run this time"); };
        // Removed after the call's copy of the list was taken: still runs.
        var gone:Function = function(e:Event):void { trace("gone runs from the copy"); };
        s.addEventListener("q", function(e:Event):void {
            trace("first adds one and removes one");
            s.addEventListener("q", late);
            s.removeEventListener("q", gone);
        });
        s.addEventListener("q", gone);
        s.dispatchEvent(new Event("q"));
        trace("second dispatch");
        s.removeEventListener("q", late);
        s.dispatchEvent(new Event("q"));
        trace("has " + s.hasEventListener("q") + " " + s.hasEventListener("none"));
        trace("willTrigger " + Sprite(levels[4]).willTrigger("ping") + " " + new Sprite().willTrigger("ping"));
    }

    private function defaults():void {
        trace("-- preventDefault");
        var s:Sprite = new Sprite();
        s.addEventListener("c", function(e:Event):void { e.preventDefault(); });
        trace("cancelable " + s.dispatchEvent(new Event("c", false, true)));
        trace("not cancelable " + s.dispatchEvent(new Event("c", false, false)));
        var e:Event = new Event("c", true, true);
        s.dispatchEvent(e);
        var again:Boolean = s.dispatchEvent(e);
        trace("redispatched copy " + again + " " + e.isDefaultPrevented());
        trace(new Event("x", true).toString());
        trace(EventPhase.CAPTURING_PHASE + " " + EventPhase.AT_TARGET + " " + EventPhase.BUBBLING_PHASE);
    }
}
}
