package {
import tevix.display.DisplayObject;
import tevix.display.DisplayObjectContainer;
import tevix.display.Sprite;
import tevix.events.Event;

// A tree built by script: the child list calls, the errors they throw
// (leaving the tree as it was), and the order of the added and removed
// events on and off the stage.
public class DisplayTree extends Sprite {
    public function DisplayTree() {
        name = "root";
        trace("stage in constructor " + (stage != null));
        addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
            trace("root on stage " + (stage != null) + " parent is stage " + (parent === stage));
            lists();
            errors();
            events();
        });
    }

    private function sprite(n:String):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        return s;
    }

    private function names(c:DisplayObjectContainer):String {
        var out:Array = [];
        for (var i:int = 0; i < c.numChildren; i++) out.push(c.getChildAt(i).name);
        return out.join(",");
    }

    private function lists():void {
        trace("-- lists");
        var box:Sprite = sprite("box");
        var a:Sprite = sprite("a"), b:Sprite = sprite("b"), c:Sprite = sprite("c");
        trace(box.addChild(a) === a);
        box.addChild(b);
        box.addChildAt(c, 0);
        trace(names(box) + " " + box.numChildren);
        trace(box.getChildIndex(a) + " " + box.getChildByName("b").name + " " + box.getChildByName("zz"));
        box.setChildIndex(c, 2);
        trace(names(box));
        box.swapChildren(a, c);
        trace(names(box));
        box.swapChildrenAt(0, 2);
        trace(names(box));
        box.addChild(b);
        trace("re-add moves to the end " + names(box));
        trace(box.removeChildAt(1).name + " " + names(box) + " parent " + c.parent);
        var other:Sprite = sprite("other");
        other.addChild(a);
        trace("reparented " + names(box) + " / " + names(other) + " parent " + a.parent.name);
        box.addChild(other);
        trace(box.contains(a) + " " + box.contains(box) + " " + other.contains(box));
        // A tree on no movie's timeline has no root.
        trace("root " + a.root + " stage " + a.stage);
    }

    private function tryIt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + (e is RangeError ? "RangeError" : e is TypeError ? "TypeError" : e is ArgumentError ? "ArgumentError" : "Error"));
        }
    }

    private function errors():void {
        trace("-- errors");
        var box:Sprite = sprite("box");
        var a:Sprite = sprite("a"), b:Sprite = sprite("b"), stranger:Sprite = sprite("s");
        box.addChild(a);
        a.addChild(b);
        tryIt("addChild null", function():void { box.addChild(null); });
        tryIt("addChild self", function():void { box.addChild(box); });
        tryIt("addChild ancestor", function():void { b.addChild(box); });
        tryIt("addChildAt past end", function():void { box.addChildAt(stranger, 2); });
        tryIt("addChildAt negative", function():void { box.addChildAt(stranger, -1); });
        tryIt("addChildAt own child past end", function():void { box.addChildAt(a, 1); });
        tryIt("addChildAt moving one out of range", function():void { box.addChildAt(b, 5); });
        tryIt("removeChild stranger", function():void { box.removeChild(stranger); });
        tryIt("removeChild grandchild", function():void { box.removeChild(b); });
        tryIt("removeChild null", function():void { box.removeChild(null); });
        tryIt("removeChildAt 1", function():void { box.removeChildAt(1); });
        tryIt("getChildAt 1", function():void { box.getChildAt(1); });
        tryIt("getChildIndex stranger", function():void { box.getChildIndex(stranger); });
        tryIt("setChildIndex 1", function():void { box.setChildIndex(a, 1); });
        tryIt("setChildIndex stranger", function():void { box.setChildIndex(stranger, 0); });
        tryIt("swapChildren stranger", function():void { box.swapChildren(a, stranger); });
        tryIt("swapChildrenAt 0 3", function():void { box.swapChildrenAt(0, 3); });
        trace("after the errors " + names(box) + " / " + names(a) + " b parent " + b.parent.name + " s parent " + stranger.parent);
    }

    private function watch(d:DisplayObject):void {
        for each (var type:String in [Event.ADDED, Event.ADDED_TO_STAGE, Event.REMOVED, Event.REMOVED_FROM_STAGE])
            d.addEventListener(type, function(e:Event):void {
                trace("  " + DisplayObject(e.currentTarget).name + " hears " + e.type + " of " + DisplayObject(e.target).name +
                      " phase " + e.eventPhase + " on stage " + (DisplayObject(e.target).stage != null) +
                      " parent " + (DisplayObject(e.target).parent != null));
            });
    }

    private function events():void {
        trace("-- events");
        var holder:Sprite = sprite("holder");
        var p:Sprite = sprite("p"), k1:Sprite = sprite("k1"), k2:Sprite = sprite("k2");
        p.addChild(k1);
        p.addChild(k2);
        watch(holder);
        watch(p);
        watch(k1);
        watch(k2);
        trace("off stage add");
        holder.addChild(p);
        trace("onto the stage");
        addChild(holder);
        trace("move within the list");
        holder.addChild(sprite("q"));
        holder.setChildIndex(p, 1);
        holder.addChildAt(p, 0);
        trace("remove from the stage");
        removeChild(holder);
        trace("reparent on stage");
        var left:Sprite = sprite("left"), right:Sprite = sprite("right");
        addChild(left);
        addChild(right);
        left.addChild(k1);
        right.addChild(k1);
        trace("done " + names(right) + " " + names(p));
        trace("a listener takes a child away");
        var h2:Sprite = sprite("h2"), kid:Sprite = sprite("kid");
        h2.addChild(kid);
        watch(kid);
        h2.addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
            trace("  h2 drops kid");
            h2.removeChild(kid);
        });
        addChild(h2);
        trace("kid parent " + kid.parent);
        trace("a listener removes the child again");
        var h3:Sprite = sprite("h3"), twice:Sprite = sprite("twice");
        h3.addChild(twice);
        watch(twice);
        twice.addEventListener(Event.REMOVED, function(e:Event):void {
            tryIt("  nested removeChild", function():void { h3.removeChild(twice); });
        });
        h3.removeChild(twice);
        trace("twice parent " + twice.parent + ", h3 children " + h3.numChildren);
        h3.addChild(twice);
        trace("removable again " + (h3.removeChild(twice) === twice));
    }
}
}
