// Loaded by SecurityParent from a file URL in "sub/": it reports its own
// sandbox, loads data relative to its own URL and is refused the network,
// and its errors (a frame script's and a listener's) go first to its own
// loader info's uncaughtErrorEvents, then to its loader's and the root's.
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.SecurityErrorEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;

public class SecurityChild extends MovieClip {
    private var n:int = 0;

    public function SecurityChild() {
        trace("child: sandbox " + Security.sandboxType + ", own url " + (loaderInfo.url.indexOf("/sub/child.swf") > 0));
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            var text:String = (e.error as Error).message;
            trace("child heard " + text + " phase " + e.eventPhase + " at own info " + (e.currentTarget == loaderInfo));
            if (text == "stopped") e.stopPropagation();
        });
        addFrameScript(0, function ():void { throw new Error("frame script"); });
        addEventListener(Event.ENTER_FRAME, tick);
    }

    private function tick(e:Event):void {
        n++;
        if (n == 1) throw new Error("listener");
        if (n == 2) throw new Error("stopped");
        if (n == 3) throw new Error("prevented");
        if (n != 4) return;
        trace("child: still running");
        var data:URLLoader = new URLLoader();
        data.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("child: data " + String(data.data).split("\n").join(""));
            var net:URLLoader = new URLLoader();
            net.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
                trace("child: network " + e.type + " " + e.errorID);
                trace("child: done");
            });
            net.addEventListener(Event.COMPLETE, function (e:Event):void { trace("child: network reached"); });
            // Local-with-filesystem content may not reach the network: the
            // load refuses at once.
            try {
                net.load(new URLRequest("http://127.0.0.1:8080/x"));
            } catch (refused:SecurityError) {
                trace("child: network " + refused.name + " " + refused.errorID);
                trace("child: done");
            }
        });
        data.load(new URLRequest("data.txt"));
    }
}
}
