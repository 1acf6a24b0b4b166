// Stage3D.requestContext3D on a host without a GPU context for it: the
// argument checks in their order, a standing request repeated, another
// refused while one waits, then "error" 3702 on the next timer phase for
// every accepted request and context3D still null; and the position
// setters' range.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3DProfile;
import tevix.display3D.Context3DRenderMode;
import tevix.events.ErrorEvent;
import tevix.events.Event;

public class Stage3DRequests extends Sprite {
    private var s3:Stage3D;
    private var steps:Array;

    public function Stage3DRequests() {
        if (stage != null) start();
        else addEventListener(Event.ADDED_TO_STAGE, function (e:Event):void { start(); });
    }

    private function start():void {
        s3 = stage.stage3Ds[0];
        attempt("no listener", function ():void { s3.requestContext3D(null, "nonsense"); });
        s3.addEventListener("context3DCreate", function (e:Event):void { trace("created " + s3.context3D); });
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
            trace("error " + e.errorID + " '" + e.text + "' context " + s3.context3D);
            var step:Function = steps.shift();
            if (step != null) step();
        });
        attempt("null mode", function ():void { s3.requestContext3D(null); });
        attempt("unknown mode", function ():void { s3.requestContext3D("Auto"); });
        attempt("unknown profile", function ():void { s3.requestContext3D("auto", "standard"); });
        attempt("first", function ():void { s3.requestContext3D(); });
        attempt("same again", function ():void { s3.requestContext3D(Context3DRenderMode.AUTO, Context3DProfile.BASELINE); });
        attempt("null profile is baseline", function ():void { s3.requestContext3D("auto", null); });
        attempt("other profile", function ():void { s3.requestContext3D("auto", Context3DProfile.BASELINE_CONSTRAINED); });
        steps = [function ():void {
            attempt("software", function ():void { s3.requestContext3D(Context3DRenderMode.SOFTWARE); });
        }, function ():void {
            attempt("opengles2 constrained", function ():void { s3.requestContext3D("opengles2", "baselineConstrained"); });
        }, positions];
    }

    private function positions():void {
        attempt("x 8191", function ():void { s3.x = 8191; });
        attempt("x 8192", function ():void { s3.x = 8192; });
        attempt("y -8192", function ():void { s3.y = -8192; });
        attempt("y NaN", function ():void { s3.y = NaN; });
        attempt("x same", function ():void { s3.x = 8191; });
        trace("at " + s3.x + " " + s3.y + " visible " + s3.visible);
        trace("done");
    }

    private static function attempt(name:String, f:Function):void {
        try {
            f();
            trace(name + " ok");
        } catch (e:Error) {
            trace(name + " " + e.errorID + " " + (e is ArgumentError ? "ArgumentError" : e is TypeError ? "TypeError" : "Error"));
        }
    }
}
}
