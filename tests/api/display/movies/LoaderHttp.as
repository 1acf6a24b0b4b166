// Loader over HTTP against the loopback peer (its address in "peer.txt"):
// LoaderChild (the working folder's "child.swf") is installed on the peer,
// then loaded by URL directly and through a redirect; an error status, a
// connection closed early, an answer that is no HTTP and bytes of no known
// type end in their errors.
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;
import tevix.utils.ByteArray;

public class LoaderHttp extends Sprite {
    private var base:String;
    private var steps:Array;
    private var size:uint;

    public function LoaderHttp() {
        steps = [install, direct, redirected, missing, cut, notHttp, unknown, last];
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

    private function install():void {
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            var bytes:ByteArray = u.data;
            size = bytes.length;
            var r:URLRequest = new URLRequest(base + "/configure?path=/child.swf&type=application/octet-stream");
            r.method = URLRequestMethod.POST;
            r.data = bytes;
            var post:URLLoader = new URLLoader();
            post.addEventListener(Event.COMPLETE, function (e:Event):void {
                trace("installed: " + post.data);
                next();
            });
            post.load(r);
        });
        u.load(new URLRequest("child.swf"));
    }

    private function watch(l:Loader, name:String):void {
        var last:String = null;
        var log:Function = function (e:Event):void {
            var t:String = e.type;
            if (e is ProgressEvent) {
                // Only the first and the last count: the chunks depend on the transfer.
                var p:ProgressEvent = ProgressEvent(e);
                if (p.bytesLoaded != p.bytesTotal && last == "progress") return;
                t += " " + (p.bytesLoaded == size ? "all" : p.bytesLoaded == p.bytesTotal ? String(p.bytesLoaded) : "some") +
                     "/" + (p.bytesTotal == size ? "all" : String(p.bytesTotal));
            }
            if (e is HTTPStatusEvent) t += " " + HTTPStatusEvent(e).status;
            if (e is IOErrorEvent) t += " " + IOErrorEvent(e).errorID + " " + IOErrorEvent(e).text.split(base).join("<peer>");
            last = e.type;
            trace(name + ": " + t);
        };
        for each (var type:String in ["open", "progress", "httpStatus", "init", "complete", "ioError"])
            l.contentLoaderInfo.addEventListener(type, log);
    }

    private function describe(name:String, l:Loader):void {
        var i:LoaderInfo = l.contentLoaderInfo;
        trace(name + ": url " + i.url.split(base).join("<peer>") + ", the content's own " + (l.content.loaderInfo == i) + ", bytes " + (i.bytesLoaded == size) + " " +
              (i.bytesTotal == size) + ", " + Object(l.content).greet() + ", swf " + i.swfVersion + ", type " + i.contentType);
    }

    private function load(name:String, path:String, ok:Boolean):void {
        var l:Loader = new Loader();
        watch(l, name);
        l.contentLoaderInfo.addEventListener(ok ? Event.COMPLETE : IOErrorEvent.IO_ERROR, function (e:Event):void {
            if (ok) describe(name, l);
            else trace(name + ": content " + l.content + ", children " + l.numChildren);
            next();
        });
        l.load(new URLRequest(base + path));
    }

    private function direct():void { load("direct", "/child.swf", true); }
    private function redirected():void { load("redirected", "/redirect/302?to=/child.swf", true); }
    private function missing():void { load("missing", "/status/404", false); }
    private function cut():void { load("cut", "/close-early", false); }
    private function notHttp():void { load("not http", "/garbage", false); }
    private function unknown():void { load("unknown", "/bytes/100", false); }
    private function last():void { trace("http: done"); }
}
}
