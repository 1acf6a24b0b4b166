// The root timeline places a sprite of symbol class Kid named "kid" (holding
// a shape named "inner") and a plain shape; script reaches them by name and
// as properties before any frame script, moves them, and the timeline then
// leaves the ones script took alone.
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.Event;

public class TimelineKids extends MovieClip {
    public var kid:Kid;

    public function TimelineKids() {
        trace("doc kid " + (kid != null) + " is Kid " + (kid is Kid) + " name " + kid.name + " children " + numChildren);
        trace("by name " + (getChildByName("kid") === kid) + " index " + getChildIndex(kid) + " parent " + (kid.parent === this));
        trace("inner " + kid.inner.name + " " + (kid.getChildAt(0) === kid.inner) + " " + (kid.inner is Shape));
        var plain:DisplayObject = getChildByName("plain");
        trace("plain " + (plain is Shape) + " x " + plain.x + " kid x " + kid.x + " scaleX " + kid.scaleX);
        trace("stage " + (stage != null) + " root " + (root === this) + " stage child " + (stage.getChildAt(0) === this));
        addEventListener(Event.ENTER_FRAME, tick);
    }

    private var moved:Boolean = false;

    private function tick(e:Event):void {
        if (!moved) {
            moved = true;
            // Script takes the plain shape into a sprite of its own.
            var holder:Sprite = new Sprite();
            holder.name = "holder";
            addChild(holder);
            holder.addChild(getChildByName("plain"));
            trace("moved " + names(this) + " / " + names(holder));
            try {
                kid.name = "other";
            } catch (err:Error) {
                trace("rename " + err.errorID);
            }
        } else if (currentFrame == 6) {
            // The timeline removed what it still had at its depths.
            trace("later " + names(this) + " / " + names(DisplayObjectContainerOf("holder")) + " kid parent " + kid.parent);
            stop();
            removeEventListener(Event.ENTER_FRAME, tick);
        }
    }

    private function DisplayObjectContainerOf(n:String):Sprite { return getChildByName(n) as Sprite; }

    private static function names(c:Sprite):String {
        var out:Array = [];
        for (var i:int = 0; i < c.numChildren; i++) out.push(c.getChildAt(i).name);
        return out.join(",");
    }
}
}

package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.events.Event;

public class Kid extends MovieClip {
    public var inner:Shape;

    public function Kid() {
        trace("kid constructed " + name + " inner " + (inner != null) + " frame " + currentFrame + " of " + totalFrames);
        addFrameScript(0, first, 1, second);
        addEventListener(Event.REMOVED, heard);
        addEventListener(Event.REMOVED_FROM_STAGE, heard);
    }

    private function heard(e:Event):void {
        trace("kid hears " + e.type + " of " + DisplayObject(e.target).name + " parent " + (parent != null) + " stage " + (stage != null));
    }

    private function first():void { trace("kid frame 1 at " + currentFrame); }

    private function second():void {
        trace("kid frame 2 at " + currentFrame);
        stop();
    }
}
}
