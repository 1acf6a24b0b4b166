// Loaded by CrossA from "localhost": as "b-allow.swf" it lets 127.0.0.1
// script it; its first frame's script throws either way.
package {
import tevix.display.MovieClip;
import tevix.events.UncaughtErrorEvent;
import tevix.system.Security;

public class CrossB extends MovieClip {
    public function CrossB() {
        var allowing:Boolean = loaderInfo.url.indexOf("b-allow.swf") >= 0;
        var tag:String = allowing ? "b-allow" : "b";
        trace(tag + ": sandbox " + Security.sandboxType);
        if (allowing) Security.allowDomain("127.0.0.1");
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace(tag + "'s info heard " + (e.error as Error).message);
        });
        addFrameScript(0, function ():void { throw new Error(tag + " frame script"); });
    }
}
}
