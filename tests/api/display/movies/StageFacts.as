package {
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.Event;

// What the stage reports of the root movie, and its scale mode and
// alignment with their errors.
public class StageFacts extends Sprite {
    public function StageFacts() {
        addEventListener(Event.ADDED_TO_STAGE, facts);
    }

    private function tryIt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + (e is TypeError ? " TypeError" : e is ArgumentError ? " ArgumentError" : ""));
        }
    }

    private function facts(e:Event):void {
        var s:Stage = stage;
        trace("size " + s.stageWidth + "x" + s.stageHeight + " rate " + s.frameRate);
        trace("defaults " + s.scaleMode + " [" + s.align + "]");
        for each (var mode:String in ["noScale", "exactFit", "noBorder", "showAll"]) {
            s.scaleMode = mode;
            trace("scaleMode " + s.scaleMode);
        }
        s.scaleMode = "noScale";
        tryIt("scaleMode null", function():void { s.scaleMode = null; });
        tryIt("scaleMode NOSCALE", function():void { s.scaleMode = "NOSCALE"; });
        trace("kept " + s.scaleMode);
        for each (var a:String in ["tl", "BR", "rbx", "LT?", "", "TBLR"]) {
            s.align = a;
            trace("align " + a + " -> [" + s.align + "] " + s.scaleMode);
        }
        tryIt("align null", function():void { s.align = null; });
    }
}
}
