// Cross-scripting between movies of two origins over the loopback peer
// (its address in "peer.txt"): the root (application content) installs
// CrossA ("a.swf"), CrossB ("b.swf" twice, once as "b-allow.swf") and a
// policy file ("policy.xml") on the peer, then loads CrossA from
// 127.0.0.1; CrossA loads both CrossBs from "localhost", another origin.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.UncaughtErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;
import tevix.system.Security;
import tevix.utils.ByteArray;

public class CrossRoot extends Sprite {
    private var base:String;
    private var steps:Array;

    public function CrossRoot() {
        try {
            Security.allowDomain("*");
            trace("root: allowDomain no error");
        } catch (e:Error) {
            trace("root: allowDomain " + e.errorID);
        }
        steps = [function ():void { install("/a.swf", "a.swf", "application/octet-stream"); },
                 function ():void { install("/b.swf", "b.swf", "application/octet-stream"); },
                 function ():void { install("/b-allow.swf", "b.swf", "application/octet-stream"); },
                 function ():void { install("/crossdomain.xml", "policy.xml", "text/x-cross-domain-policy"); },
                 loadA];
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

    private function install(path:String, file:String, type:String):void {
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            var r:URLRequest = new URLRequest(base + "/configure?path=" + path + "&type=" + type);
            r.method = URLRequestMethod.POST;
            r.data = ByteArray(u.data);
            var post:URLLoader = new URLLoader();
            post.addEventListener(Event.COMPLETE, function (e:Event):void { next(); });
            post.load(r);
        });
        u.load(new URLRequest(file));
    }

    private function loadA():void {
        var l:Loader = new Loader();
        l.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace("root's loader heard " + (e.error as Error).message);
        });
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace("root heard " + (e.error as Error).message);
            e.preventDefault();
        });
        l.load(new URLRequest(base + "/a.swf"));
    }
}
}
