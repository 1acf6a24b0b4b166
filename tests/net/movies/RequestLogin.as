// A request's user agent and the stored login credentials as the peer sees
// them, and the body of an error answer, which content of SWF 10 and later
// receives. The peer's address comes from "peer.txt" beside the movie.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.URLRequestDefaults;
import tevix.system.Capabilities;

public class RequestLogin extends Sprite {
    private var base:String;
    private var steps:Array;

    public function RequestLogin() {
        steps = [agent, errorBody, noLogin, hostOnly, hostAndPort, last];
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            next();
        });
        l.load(new URLRequest("peer.txt"));
    }

    private function next():void {
        var step:Function = steps.shift();
        step();
    }

    private function fetch(name:String, path:String, show:Function = null):void {
        var l:URLLoader = new URLLoader();
        var end:Function = function (e:Event):void {
            trace(name + ": " + e.type + (e is IOErrorEvent ? " " + IOErrorEvent(e).errorID : "") + " [" +
                  (show != null ? show(l.data) : l.data) + "]");
            next();
        };
        l.addEventListener(Event.COMPLETE, end);
        l.addEventListener(IOErrorEvent.IO_ERROR, end);
        l.load(new URLRequest(base + path));
    }

    private function agent():void {
        var ua:String = "Mozilla/5.0 (iOS; U; " + Capabilities.languages[0] +
            ") AppleWebKit/533.19.4 (KHTML, like Gecko) VexliQEL/3.4";
        fetch("default user agent", "/echo", function (data:String):String {
            return String(JSON.parse(data).headers["user-agent"] == ua);
        });
    }
    private function errorBody():void { fetch("error body", "/status/404"); }
    private function noLogin():void { fetch("no login", "/auth"); }
    private function hostOnly():void {
        // The host alone answers only for the ports 80 and 443.
        URLRequestDefaults.setLoginCredentialsForHost("127.0.0.1", "user", "secret");
        fetch("host alone", "/auth");
    }
    private function hostAndPort():void {
        URLRequestDefaults.setLoginCredentialsForHost(base.substring(base.indexOf("//") + 2), "user", "secret");
        fetch("host and port", "/auth");
    }
    private function last():void { trace("done"); }
}
}
