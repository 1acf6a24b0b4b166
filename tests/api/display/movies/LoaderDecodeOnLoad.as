// Images through a Loader whose context asks for decoding "onLoad": a.png
// and b.jpg by URL, c.gif from bytes, a damaged PNG, and a load unloaded in
// the timer phase after its bytes arrived (while its decode job may still
// run), which then sends nothing more. Each load traces its events, whether
// content was there when the last byte was reported, and a few pixels.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.events.TimerEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.system.ImageDecodingPolicy;
import tevix.system.LoaderContext;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

public class LoaderDecodeOnLoad extends Sprite {
    private var steps:Array;

    public function LoaderDecodeOnLoad() {
        steps = [
            function ():void { viaUrl("a.png", [[0, 0], [3, 0], [0, 2], [2, 1]]); },
            function ():void { viaUrl("b.jpg", [[2, 2], [13, 5]]); },
            function ():void { viaBytes("c.gif", [[0, 0], [2, 0], [0, 1], [1, 1]], false); },
            function ():void { viaUrl("broken.png", []); },
            function ():void { viaBytes("a.png", [], true); },
            function ():void { trace("onLoad: done"); }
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

    private static function context():LoaderContext {
        var c:LoaderContext = new LoaderContext();
        c.imageDecodingPolicy = ImageDecodingPolicy.ON_LOAD;
        return c;
    }

    private function watch(l:Loader, name:String, probes:Array):void {
        var i:LoaderInfo = l.contentLoaderInfo;
        var log:Function = function (e:Event):void {
            var t:String = e.type;
            if (e is IOErrorEvent) t += " " + IOErrorEvent(e).errorID;
            trace(name + ": " + t);
        };
        for each (var type:String in ["open", "init", "ioError", "unload"])
            i.addEventListener(type, log);
        i.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
            if (e.bytesLoaded == e.bytesTotal && e.bytesTotal > 0)
                trace(name + ": all bytes, content " + l.content + ", children " + l.numChildren);
        });
        i.addEventListener(Event.COMPLETE, function (e:Event):void {
            var b:Bitmap = l.content as Bitmap;
            var d:BitmapData = b.bitmapData;
            trace(name + ": complete " + i.contentType + " " + d.width + "x" + d.height + " transparent " +
                  d.transparent + ", child " + (l.numChildren == 1 && l.getChildAt(0) == b));
            var out:Array = [];
            for each (var p:Array in probes) {
                var v:uint = d.getPixel32(p[0], p[1]);
                // The JPEG's channels as coarse levels: its coding is lossy.
                out.push(i.contentType == "image/jpeg" ? level(v >>> 24) + "/" + level(v >> 16 & 255) + "/" +
                                                         level(v >> 8 & 255) + "/" + level(v & 255) : hex(v));
            }
            trace(name + ": pixels " + out.join(" "));
            next();
        });
        i.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void {
            trace(name + ": content " + l.content + ", children " + l.numChildren);
            next();
        });
    }

    private static function level(v:uint):String { return v > 200 ? "hi" : v < 55 ? "lo" : "mid"; }

    private function viaUrl(file:String, probes:Array):void {
        var l:Loader = new Loader();
        watch(l, file, probes);
        l.load(new URLRequest(file), context());
    }

    // unloadEarly: unloaded by a timer started as the last byte is
    // reported, which runs before the decode poll.
    private function viaBytes(file:String, probes:Array, unloadEarly:Boolean):void {
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            var l:Loader = new Loader();
            var name:String = "bytes " + file;
            watch(l, name, probes);
            if (unloadEarly) {
                l.contentLoaderInfo.addEventListener(ProgressEvent.PROGRESS, function (p:ProgressEvent):void {
                    if (p.bytesLoaded < p.bytesTotal) return;
                    var early:Timer = new Timer(0, 1);
                    early.addEventListener(TimerEvent.TIMER, function (t:TimerEvent):void {
                        l.unload();
                        trace(name + ": unloaded, content " + l.content + ", children " + l.numChildren);
                        var later:Timer = new Timer(50, 1);
                        later.addEventListener(TimerEvent.TIMER, function (t2:TimerEvent):void {
                            trace(name + ": later, content " + l.content + ", children " + l.numChildren);
                            next();
                        });
                        later.start();
                    });
                    early.start();
                });
            }
            l.loadBytes(u.data as ByteArray, context());
        });
        u.load(new URLRequest(file));
    }
}
}
