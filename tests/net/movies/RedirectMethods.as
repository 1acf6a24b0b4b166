// Redirects of requests with a body against the loopback peer: a POST
// redirected by 302 or 303 goes on as a GET without its body; a POST
// redirected by 307 and a PUT redirected by 302 are not followed (the
// redirect is the answer: its status, then "ioError"). The peer's
// /redirect/<status>?to=/echo answers with that status and a Location.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class RedirectMethods extends Sprite {
    private var base:String;
    private var steps:Array;

    public function RedirectMethods() {
        steps = [
            function ():void { send("POST", 302); },
            function ():void { send("POST", 303); },
            function ():void { send("POST", 307); },
            function ():void { send("PUT", 302); },
            function ():void { trace("done"); },
        ];
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            steps.shift()();
        });
        l.load(new URLRequest("peer.txt"));
    }

    private function send(method:String, status:int):void {
        var name:String = method + " " + status;
        var r:URLRequest = new URLRequest(base + "/redirect/" + status + "?to=/echo");
        r.method = method;
        r.data = "the body";
        var l:URLLoader = new URLLoader();
        l.addEventListener(HTTPStatusEvent.HTTP_STATUS, function (e:HTTPStatusEvent):void {
            trace(name + ": httpStatus " + e.status);
        });
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            var echo:Object = JSON.parse(String(l.data));
            trace(name + ": complete, " + echo.method + " " + echo.path + " body '" + echo.body + "'");
            steps.shift()();
        });
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(name + ": ioError " + e.errorID);
            steps.shift()();
        });
        l.load(r);
    }
}
}
