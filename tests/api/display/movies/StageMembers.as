package {
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.Event;
import tevix.events.FullScreenEvent;
import tevix.events.MouseEvent;
import tevix.geom.Rectangle;

// The stage's members beyond its size and layout, read and written by the
// root movie (local content, so full screen needs the user's press).
public class StageMembers extends Sprite {
    public function StageMembers() {
        addEventListener(Event.ADDED_TO_STAGE, facts);
    }

    private static function attempt(what:String, f:Function):void {
        try {
            trace(what + " " + f());
        } catch (e:Error) {
            var kind:String = e is SecurityError ? "SecurityError" : e is TypeError ? "TypeError" :
                              e is ArgumentError ? "ArgumentError" : e.name;
            trace(what + " " + kind + " " + e.errorID);
        }
    }

    private function facts(e:Event):void {
        var s:Stage = stage;
        for each (var rate:Number in [0, -3, 5000, 1000, 30]) {
            s.frameRate = rate;
            trace("frameRate " + rate + " -> " + s.frameRate);
        }
        trace("quality " + s.quality);
        for each (var q:String in ["best", "8x8linear", "AUTOHIGH", "16x16", "medium", "nonsense", "low"])
            attempt("quality " + q + " ->", function ():* { s.quality = q; return s.quality; });
        attempt("quality null", function ():* { s.quality = null; return s.quality; });
        trace("color " + s.color.toString(16));
        s.color = 0x336699;
        trace("color 336699 -> " + s.color.toString(16));
        trace("stageFocusRect " + s.stageFocusRect);
        s.stageFocusRect = false;
        trace("stageFocusRect false -> " + s.stageFocusRect);
        trace("showDefaultContextMenu " + s.showDefaultContextMenu);
        s.showDefaultContextMenu = false;
        s.showDefaultContextMenu = false;
        trace("showDefaultContextMenu false -> " + s.showDefaultContextMenu);
        trace("allowsFullScreen " + s.allowsFullScreen + " interactive " + s.allowsFullScreenInteractive);
        trace("fullScreen size " + s.fullScreenWidth + "x" + s.fullScreenHeight);
        trace("displayState " + s.displayState);
        attempt("displayState FULLSCREEN", function ():* { s.displayState = "FULLSCREEN"; return s.displayState; });
        attempt("displayState null", function ():* { s.displayState = null; return s.displayState; });
        attempt("displayState fullScreen", function ():* { s.displayState = "fullScreen"; return s.displayState; });
        trace("fullScreenSourceRect " + s.fullScreenSourceRect);
        s.fullScreenSourceRect = new Rectangle(10, 20, 300, 200);
        trace("fullScreenSourceRect set -> " + s.fullScreenSourceRect);
        s.fullScreenSourceRect = new Rectangle(0, 0, -1, 5);
        trace("fullScreenSourceRect negative -> " + s.fullScreenSourceRect);
        trace("mouseLock " + s.mouseLock);
        attempt("mouseLock =", function ():* { s.mouseLock = true; return s.mouseLock; });
        trace("colorCorrection " + s.colorCorrection + " " + s.colorCorrectionSupport);
        attempt("x =", function ():* { s.x = 5; return s.x; });
        attempt("textSnapshot", function ():* { return s.textSnapshot; });
        attempt("setOrientation sideways", function ():* { s.setOrientation("sideways"); return s.orientation; });
        attempt("setOrientation rotatedLeft", function ():* { s.setOrientation("rotatedLeft"); return s.orientation; });
        s.addEventListener(FullScreenEvent.FULL_SCREEN, function (f:FullScreenEvent):void {
            trace("event " + f.type + " " + f.fullScreen + " " + f.interactive);
        });
        s.addEventListener(MouseEvent.MOUSE_DOWN, pressed);
    }

    private function pressed(e:MouseEvent):void {
        var s:Stage = stage;
        attempt("press: displayState fullScreenInteractive", function ():* {
            s.displayState = "fullScreenInteractive"; return s.displayState; });
        attempt("press: displayState normal", function ():* { s.displayState = "normal"; return s.displayState; });
        trace("press: interactive still allowed " + s.allowsFullScreenInteractive);
        attempt("press: displayState fullScreen", function ():* { s.displayState = "fullScreen"; return s.displayState; });
    }
}
}
