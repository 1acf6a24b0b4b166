// Local-with-file content loaded by StageOwnerRoot (application content):
// the stage's layout and the loader above it belong to the root movie, so
// they are refused; the frame rate and its own objects are not.
package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.system.Security;

public class StageOwnerChild extends MovieClip {
    public function StageOwnerChild() {
        addEventListener(Event.ADDED_TO_STAGE, onStage);
    }

    private static function attempt(name:String, f:Function):void {
        try {
            trace(name + " " + f());
        } catch (e:Error) {
            trace(name + " " + (e is SecurityError ? "SecurityError " : "") + e.errorID);
        }
    }

    private function onStage(e:Event):void {
        trace("child: sandbox " + Security.sandboxType);
        var own:Sprite = new Sprite();
        var me:StageOwnerChild = this;
        addChild(own);
        attempt("child: own sprite's parent is me", function ():* { return own.parent == me; });
        attempt("child: frameRate", function ():* { return stage.frameRate; });
        attempt("child: stageWidth", function ():* { return stage.stageWidth; });
        attempt("child: stageHeight", function ():* { return stage.stageHeight; });
        attempt("child: scaleMode", function ():* { return stage.scaleMode; });
        attempt("child: scaleMode =", function ():* { stage.scaleMode = "noScale"; return "set"; });
        attempt("child: align", function ():* { return stage.align; });
        attempt("child: align =", function ():* { stage.align = "TL"; return "set"; });
        attempt("child: frameRate =", function ():* { stage.frameRate = 60; return "set"; });
        attempt("child: quality", function ():* { return stage.quality; });
        attempt("child: quality =", function ():* { stage.quality = "low"; return "set"; });
        attempt("child: displayState", function ():* { return stage.displayState; });
        attempt("child: displayState =", function ():* { stage.displayState = "fullScreen"; return "set"; });
        attempt("child: fullScreenWidth", function ():* { return stage.fullScreenWidth; });
        attempt("child: fullScreenSourceRect", function ():* { return stage.fullScreenSourceRect; });
        attempt("child: stageFocusRect", function ():* { return stage.stageFocusRect; });
        attempt("child: showDefaultContextMenu =", function ():* { stage.showDefaultContextMenu = false; return "set"; });
        attempt("child: mouseLock", function ():* { return stage.mouseLock; });
        attempt("child: color", function ():* { return stage.color.toString(16); });
        attempt("child: color =", function ():* { stage.color = 0; return "set"; });
        attempt("child: numChildren", function ():* { return stage.numChildren; });
        attempt("child: addChild", function ():* { stage.addChild(new Sprite()); return "added"; });
        attempt("child: addEventListener", function ():* { stage.addEventListener("resize", onStage); return "added"; });
        attempt("child: parent", function ():* { return parent; });
    }
}
}
