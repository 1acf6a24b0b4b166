// render-mode: auto
// A view in the auto render mode gives Stage3D no context (only direct
// views do): every request ends in "error" 3702 and context3D stays
// null; the mode name "software" is refused the same way.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.events.ErrorEvent;
import tevix.events.Event;

public class AutoModeRefused extends Sprite {
    private var s3:Stage3D;
    private var modes:Array = ["auto", "software"];

    public function AutoModeRefused() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", function (e:Event):void { trace("created " + s3.context3D.driverInfo); });
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
            trace("error " + e.errorID + " context " + s3.context3D);
            next();
        });
        next();
    }

    private function next():void {
        var mode:String = modes.shift();
        if (mode == null) return;
        trace("request " + mode);
        s3.requestContext3D(mode);
    }
}
}
