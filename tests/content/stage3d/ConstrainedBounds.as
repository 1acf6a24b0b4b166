// render-mode: direct
// qel: --frames 6
// debug-mode
// A context of the constrained profile must lie within the 550x400 stage
// while its Stage3D is visible: moving the layer or configuring a back
// buffer that reaches past the stage throws 3723 with the layer's bounds
// and the stage's (the move and the back buffer stand; without a back
// buffer the bounds are the position alone); a hidden layer is not checked,
// nor is a context of the baseline profile on the same Stage3D. Each
// context's driverInfo names its profile beyond the baseline.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DProfile;
import tevix.events.ErrorEvent;
import tevix.events.Event;

public class ConstrainedBounds extends Sprite {
    private var s3:Stage3D;
    private var created:int = 0;

    public function ConstrainedBounds() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", onCreate);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D("auto", Context3DProfile.BASELINE_CONSTRAINED);
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + (e is ArgumentError ? "ArgumentError" : "Error"));
            trace("  " + e.message);
        }
    }

    private function onCreate(e:Event):void {
        var c:Context3D = s3.context3D;
        created++;
        trace("created " + created + " " + c.driverInfo);
        if (created == 1) {
            attempt("x 600 without back buffer", function ():void { s3.x = 600; });
            attempt("back buffer 64x64 at 600,0", function ():void { c.configureBackBuffer(64, 64, 0, false); });
            attempt("x 0", function ():void { s3.x = 0; });
            attempt("x 486", function ():void { s3.x = 486; });
            attempt("x 487", function ():void { s3.x = 487; });
            trace("x now " + s3.x);
            attempt("x 487 again", function ():void { s3.x = 487; });
            attempt("y -1 x 0", function ():void { s3.x = 0; s3.y = -1; });
            attempt("y 336", function ():void { s3.y = 336; });
            attempt("back buffer 128x64 at 0,336", function ():void { c.configureBackBuffer(128, 64, 0, false); });
            attempt("back buffer 128x65 at 0,336", function ():void { c.configureBackBuffer(128, 65, 0, false); });
            attempt("refused back buffer 16x16", function ():void { c.configureBackBuffer(16, 16, 0, false); });
            attempt("x 500 after refusal", function ():void { s3.x = 500; });
            attempt("back buffer 64x64 at 500,336", function ():void { c.configureBackBuffer(64, 64, 0, false); });
            s3.visible = false;
            attempt("hidden x 540", function ():void { s3.x = 540; });
            attempt("shown again", function ():void { s3.visible = true; });
            attempt("shown x 541", function ():void { s3.x = 541; });
            s3.x = 0;
            s3.y = 0;
            s3.requestContext3D("auto", Context3DProfile.BASELINE);
        } else {
            attempt("baseline back buffer 64x64", function ():void { c.configureBackBuffer(64, 64, 0, false); });
            attempt("baseline x 8000", function ():void { s3.x = 8000; });
            attempt("baseline y -8000", function ():void { s3.y = -8000; });
            s3.removeEventListener("context3DCreate", onCreate);
        }
    }
}
}
