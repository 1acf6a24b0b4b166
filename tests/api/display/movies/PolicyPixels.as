// Pixels of another domain and the policy files, against the loopback peer
// (its address in "peer.txt"): installs on the peer a master policy that
// grants nobody but lets other policy files speak, an open folder whose
// own policy file grants everyone, a picture in it and in a closed folder,
// and the reader movie (PolicyPixelsChild); then loads the reader over
// HTTP and waits for it.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;
import tevix.utils.ByteArray;

public class PolicyPixels extends Sprite {
    private var base:String;
    private var steps:Array;

    public function PolicyPixels() {
        var master:String = "<cross-domain-policy><site-control permitted-cross-domain-policies='all'/>" +
                            "<allow-access-from domain='nobody.invalid'/></cross-domain-policy>";
        var open:String = "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>";
        steps = [function ():void { installText(master, "/crossdomain.xml", "text/xml"); },
                 function ():void { installText(open, "/open/crossdomain.xml", "text/xml"); },
                 function ():void { install("pic.jpg", "/open/pic.jpg", "image/jpeg"); },
                 function ():void { install("pic.jpg", "/closed/pic.jpg", "image/jpeg"); },
                 function ():void { install("reader.swf", "/reader.swf", "application/octet-stream"); },
                 loadReader];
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

    private function post(data:ByteArray, path:String, type:String):void {
        var r:URLRequest = new URLRequest(base + "/configure?path=" + path + "&type=" + type);
        r.method = URLRequestMethod.POST;
        r.data = data;
        var u:URLLoader = new URLLoader();
        u.addEventListener(Event.COMPLETE, function (e:Event):void { next(); });
        u.load(r);
    }

    private function installText(text:String, path:String, type:String):void {
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes(text);
        post(b, path, type);
    }

    private function install(file:String, path:String, type:String):void {
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void { post(u.data as ByteArray, path, type); });
        u.load(new URLRequest(file));
    }

    private function loadReader():void {
        var l:Loader = new Loader();
        addChild(l);
        l.load(new URLRequest(base + "/reader.swf"));
    }
}
}
