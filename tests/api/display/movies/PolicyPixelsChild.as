// Loaded over HTTP by PolicyPixels from 127.0.0.1: loads the picture of
// the closed and the open folder from "localhost" (another domain of the
// same peer) with and without checkPolicyFile, and from its own host, and
// reports for each what it may do with the pixels: Loader.content,
// LoaderInfo.content, Loader.getChildAt, BitmapData.draw of the loader,
// childAllowsParent and LoaderInfo.bytes.
package {
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLRequest;
import tevix.system.LoaderContext;
import tevix.system.Security;
import tevix.utils.ByteArray;

public class PolicyPixelsChild extends Sprite {
    private var steps:Array;

    public function PolicyPixelsChild() {
        var url:String = loaderInfo.url;
        var base:String = url.substring(0, url.lastIndexOf("/"));
        var other:String = base.split("127.0.0.1").join("localhost");
        steps = [
            function ():void { picture("closed, no check", other + "/closed/pic.jpg", false); },
            function ():void { picture("closed, checked", other + "/closed/pic.jpg", true); },
            function ():void {
                Security.loadPolicyFile(other + "/open/crossdomain.xml");
                picture("open, checked", other + "/open/pic.jpg", true);
            },
            function ():void { picture("open, no check", other + "/open/pic.jpg", false); },
            function ():void { picture("own host", base + "/closed/pic.jpg", false); },
            function ():void { trace("pixels: done"); }
        ];
        next();
    }

    private function next():void {
        var step:Function = steps.shift();
        step();
    }

    private static function attempt(what:String, f:Function):String {
        try {
            return what + " " + f();
        } catch (e:Error) {
            return what + " " + e.errorID;
        }
        return what;
    }

    private function picture(name:String, url:String, check:Boolean):void {
        var l:Loader = new Loader();
        addChild(l);
        var info:LoaderInfo = l.contentLoaderInfo;
        info.addEventListener(Event.COMPLETE, function (e:Event):void {
            var parts:Array = [];
            parts.push(attempt("content", function ():String { return String(l.content != null); }));
            parts.push(attempt("info.content", function ():String { return String(info.content != null); }));
            parts.push(attempt("getChildAt", function ():String { return String(l.getChildAt(0) != null); }));
            parts.push(attempt("draw", function ():String {
                var out:BitmapData = new BitmapData(4, 4, true, 0);
                out.draw(l);
                var p:uint = out.getPixel32(1, 1);
                return (p >>> 24) == 255 && (p >> 16 & 255) > 240 && (p & 0xFFFF) < 0x1010 ? "red" : "other";
            }));
            parts.push("childAllowsParent " + info.childAllowsParent);
            var refused:String = "";
            var hear:Function = function (s:SecurityErrorEvent):void { refused = " securityError " + s.errorID; };
            info.addEventListener(SecurityErrorEvent.SECURITY_ERROR, hear);
            var bytes:ByteArray = info.bytes;
            info.removeEventListener(SecurityErrorEvent.SECURITY_ERROR, hear);
            parts.push("bytes " + (bytes != null && bytes.length > 0) + refused);
            trace(name + ": " + parts.join(", "));
            next();
        });
        info.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(name + ": ioError " + e.errorID);
            next();
        });
        var c:LoaderContext = new LoaderContext(check);
        l.load(new URLRequest(url), c);
    }
}
}
