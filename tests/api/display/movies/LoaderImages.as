// Images through a Loader: a.png, b.jpg and c.gif from the working folder
// by URL, a.png again from bytes, then damaged files. Each load traces its
// events, the content's class and size, the bitmap's transparency and a few
// pixels (the JPEG's as coarse channel levels, since its coding is lossy).
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

public class LoaderImages extends Sprite {
    private var steps:Array;

    public function LoaderImages() {
        steps = [
            function ():void { viaUrl("a.png", [[0, 0], [3, 0], [0, 2], [2, 1]], false); },
            function ():void { viaUrl("b.jpg", [[2, 2], [13, 5]], true); },
            function ():void { viaUrl("c.gif", [[0, 0], [2, 0], [0, 1], [1, 1]], false); },
            viaBytes,
            function ():void { viaUrl("broken.png", [], false); },
            function ():void { viaUrl("broken.jpg", [], false); },
            function ():void { trace("images: done"); }
        ];
        next();
    }

    private function next():void {
        var step:Function = steps.shift();
        step();
    }

    private static function hex(v:uint):String {
        var s:String = v.toString(16);
        while (s.length < 8) s = "0" + s;
        return s;
    }

    private static function level(v:uint):String { return v > 200 ? "hi" : v < 55 ? "lo" : "mid"; }

    private function watch(l:Loader, name:String, probes:Array, coarse:Boolean):void {
        var i:LoaderInfo = l.contentLoaderInfo;
        var log:Function = function (e:Event):void {
            var t:String = e.type;
            if (e is ProgressEvent) t += " " + ProgressEvent(e).bytesLoaded + "/" + ProgressEvent(e).bytesTotal;
            if (e is IOErrorEvent) t += " " + IOErrorEvent(e).errorID;
            trace(name + ": " + t);
        };
        for each (var type:String in ["open", "init", "ioError"])
            i.addEventListener(type, log);
        i.addEventListener(Event.COMPLETE, function (e:Event):void {
            var swf:String;
            try {
                swf = String(i.swfVersion);
            } catch (err:Error) {
                swf = String(err.errorID);
            }
            var b:Bitmap = l.content as Bitmap;
            var d:BitmapData = b.bitmapData;
            trace(name + ": complete " + i.contentType + " " + i.width + "x" + i.height + ", bitmap " + (b != null) +
                  " " + d.width + "x" + d.height + " transparent " + d.transparent + ", content size " + b.width + "x" +
                  b.height + ", child " + (l.numChildren == 1 && l.getChildAt(0) == b) + ", swfVersion " + swf);
            var out:Array = [];
            for each (var p:Array in probes) {
                var v:uint = d.getPixel32(p[0], p[1]);
                out.push(coarse ? level(v >>> 24) + "/" + level(v >> 16 & 255) + "/" + level(v >> 8 & 255) + "/" + level(v & 255)
                                : hex(v));
            }
            trace(name + ": pixels " + out.join(" "));
            next();
        });
        i.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void {
            trace(name + ": content " + l.content + ", children " + l.numChildren);
            next();
        });
    }

    private function viaUrl(file:String, probes:Array, coarse:Boolean):void {
        var l:Loader = new Loader();
        watch(l, file, probes, coarse);
        l.load(new URLRequest(file));
    }

    private function viaBytes():void {
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            var l:Loader = new Loader();
            watch(l, "bytes", [[0, 0], [3, 0], [0, 2]], false);
            l.loadBytes(u.data as ByteArray);
        });
        u.load(new URLRequest("a.png"));
    }
}
}
