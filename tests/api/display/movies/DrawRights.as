// BitmapData.draw and the right to read pixels, against the loopback peer
// (its address in "peer.txt"): the working folder's "pic.jpg" and
// "drawer.swf" (DrawRightsChild) are installed on the peer with a policy
// file that lets any content load from it, then the
// drawer is loaded over HTTP; it loads the picture from its own host and
// from another name of the peer, and draws both. This movie, application
// content, then draws the loader holding the drawer.
package {
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;

public class DrawRights extends Sprite {
    private var base:String;
    private var steps:Array;

    public function DrawRights() {
        steps = [function ():void { install("crossdomain.xml", "/crossdomain.xml", "text/xml"); },
                 function ():void { install("pic.jpg", "/pic.jpg", "image/jpeg"); },
                 function ():void { install("drawer.swf", "/drawer.swf", "application/octet-stream"); },
                 loadDrawer];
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

    private function install(file:String, path:String, type:String):void {
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            var r:URLRequest = new URLRequest(base + "/configure?path=" + path + "&type=" + type);
            r.method = URLRequestMethod.POST;
            r.data = u.data;
            var post:URLLoader = new URLLoader();
            post.addEventListener(Event.COMPLETE, function (e:Event):void { next(); });
            post.load(r);
        });
        u.load(new URLRequest(file));
    }

    private function loadDrawer():void {
        var l:Loader = new Loader();
        addChild(l);
        // The drawer reports "drawer: done" once its draws are made, over
        // the loader's shared events: its own events stay in its sandbox.
        l.contentLoaderInfo.sharedEvents.addEventListener("drawerDone", function (e:Event):void {
            var out:BitmapData = new BitmapData(4, 4, true, 0);
            try {
                out.draw(l);
                trace("root draws the drawer: allowed");
            } catch (err:Error) {
                trace("root draws the drawer: " + err.errorID);
            }
            trace("rights: done");
        });
        l.load(new URLRequest(base + "/drawer.swf"));
    }
}
}
