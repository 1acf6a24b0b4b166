// Loader end to end: a child movie loaded from a file URL and from bytes,
// the events of each load in order, the loader info's values, the child's
// class through its own application domain, and bad input. The folder's
// file URL comes from "base.txt" beside the movie.
package {
import tevix.display.Bitmap;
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
import tevix.system.ApplicationDomain;
import tevix.utils.ByteArray;

public class LoaderParent extends Sprite {
    private var base:String;
    private var childBytes:ByteArray;
    private var steps:Array;
    private var firstClass:Class;

    public function LoaderParent() {
        steps = [fromUrl, readChild, fromBytes, errors, garbage, missing, truncated, image, unloading, last];
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            next();
        });
        l.load(new URLRequest("base.txt"));
    }

    private function next():void {
        var step:Function = steps.shift();
        step();
    }

    private function watch(l:Loader, name:String):void {
        var log:Function = function (e:Event):void {
            var t:String = e.type;
            if (e is ProgressEvent) t += " " + ProgressEvent(e).bytesLoaded + "/" + ProgressEvent(e).bytesTotal;
            if (e is HTTPStatusEvent) t += " " + HTTPStatusEvent(e).status;
            if (e is IOErrorEvent) t += " " + IOErrorEvent(e).errorID + " " + IOErrorEvent(e).text.split(base).join("<base>/");
            trace(name + ": " + t);
        };
        for each (var type:String in ["open", "progress", "httpStatus", "init", "complete", "ioError", "unload"])
            l.contentLoaderInfo.addEventListener(type, log);
    }

    private function attempt(name:String, f:Function):void {
        try {
            f();
            trace(name + ": no error");
        } catch (e:Error) {
            trace(name + ": " + e.errorID);
        }
    }

    private function describe(name:String, l:Loader):Class {
        var i:LoaderInfo = l.contentLoaderInfo;
        trace(name + ": url " + (i.url == null ? "null" : i.url == loaderInfo.url ? "<the loading movie's>" :
                                 i.url.split(base).join("<base>/")) + ", loaderURL the loading movie's " +
              (i.loaderURL == loaderInfo.url));
        trace(name + ": bytes " + i.bytesLoaded + "/" + i.bytesTotal + " " + ByteArray(i.bytes).length);
        trace(name + ": size " + i.width + "x" + i.height + " rate " + i.frameRate + " swf " + i.swfVersion +
              " as " + i.actionScriptVersion + " type " + i.contentType);
        trace(name + ": domains " + i.sameDomain + " " + i.childAllowsParent + " " + i.parentAllowsChild);
        trace(name + ": loader " + (i.loader == l) + " content " + (i.content == l.content) + " children " + l.numChildren +
              " parent " + (l.content.parent == l));
        trace(name + ": the content's own info " + (l.content.loaderInfo == i) + ", its own root " + (l.content.root == l.content) +
              ", the parent's info apart " + (loaderInfo != i));
        var d:ApplicationDomain = i.applicationDomain as ApplicationDomain;
        var C:Class = d.getDefinition("LoaderChild") as Class;
        trace(name + ": content is its class " + (l.content is C) + ", made " + C["made"] + ", " + Object(l.content).greet());
        trace(name + ": parent domain " + (d.parentDomain == ApplicationDomain.currentDomain) +
              ", parent's class seen " + d.hasDefinition("LoaderParent") +
              ", child's class in the parent's domain " + ApplicationDomain.currentDomain.hasDefinition("LoaderChild"));
        return C;
    }

    private function fromUrl():void {
        var l:Loader = new Loader();
        watch(l, "url");
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            firstClass = describe("url", l);
            next();
        });
        l.load(new URLRequest(base + "child.swf"));
        trace("url: content before init " + l.content);
    }

    private function readChild():void {
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            childBytes = u.data;
            next();
        });
        u.load(new URLRequest("child.swf"));
    }

    private function fromBytes():void {
        var l:Loader = new Loader();
        watch(l, "bytes");
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            var C:Class = describe("bytes", l);
            trace("bytes: a class of its own " + (C != firstClass));
            next();
        });
        l.loadBytes(childBytes);
        trace("bytes: loading");
    }

    private function errors():void {
        var l:Loader = new Loader();
        attempt("width before init", function ():void { trace(l.contentLoaderInfo.width); });
        attempt("swfVersion before init", function ():void { trace(l.contentLoaderInfo.swfVersion); });
        attempt("load null", function ():void { l.load(null); });
        attempt("loadBytes null", function ():void { l.loadBytes(null); });
        attempt("loadBytes empty", function ():void { l.loadBytes(new ByteArray()); });
        attempt("close idle", function ():void { l.close(); });
        attempt("addChild", function ():void { l.addChild(new Sprite()); });
        attempt("removeChildAt", function ():void { l.removeChildAt(0); });
        attempt("unload idle", function ():void { l.unload(); });
        next();
    }

    private function garbage():void {
        var l:Loader = new Loader();
        watch(l, "garbage");
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void {
            trace("garbage: content " + l.content + ", children " + l.numChildren);
            next();
        });
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes("this is not a movie");
        l.loadBytes(b);
    }

    private function missing():void {
        var l:Loader = new Loader();
        watch(l, "missing");
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void { next(); });
        l.load(new URLRequest(base + "nothere.swf"));
    }

    // A packed movie cut inside its body, and one whose packed data is noise.
    private function truncated():void {
        var l:Loader = new Loader();
        watch(l, "noise");
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void { next(); });
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes("CWS");
        b.writeByte(13);
        b.writeByte(100); b.writeByte(0); b.writeByte(0); b.writeByte(0);
        for (var i:int = 0; i < 40; i++) b.writeByte(i * 37);
        l.loadBytes(b);
    }

    // The 8-byte signature and the header chunk of a 2 by 3 image, without
    // its pixels: a damaged image.
    private function image():void {
        var l:Loader = new Loader();
        watch(l, "image");
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void {
            trace("image: content " + l.content + ", children " + l.numChildren);
            next();
        });
        var b:ByteArray = new ByteArray();
        for each (var v:int in [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52,
                                0, 0, 0, 2, 0, 0, 0, 3, 8, 6, 0, 0, 0])
            b.writeByte(v);
        l.loadBytes(b);
    }

    // unload, a second load into the same loader, then unloadAndStop.
    private function unloading():void {
        var l:Loader = new Loader();
        var round:int = 0;
        watch(l, "unload");
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            round++;
            if (round == 1) {
                l.unload();
                trace("unload: content " + l.content + ", children " + l.numChildren + ", bytes " + l.contentLoaderInfo.bytes);
                l.loadBytes(childBytes);
                return;
            }
            l.unloadAndStop();
            trace("unloadAndStop: content " + l.content + ", children " + l.numChildren);
            next();
        });
        l.loadBytes(childBytes);
    }

    private function last():void {
        trace("done");
    }
}
}
