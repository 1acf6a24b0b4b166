// URLLoader and URLStream against the loopback peer: the events of each load
// in order, the data by format, request errors. The peer's address comes
// from "peer.txt" beside the movie (itself a local load).
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.net.URLRequestMethod;
import tevix.net.URLStream;
import tevix.net.URLVariables;
import tevix.net.sendToURL;
import tevix.utils.Timer;
import tevix.events.TimerEvent;
import tevix.utils.ByteArray;
import tevix.system.Security;

public class LoaderEvents extends Sprite {
    private var base:String;
    private var steps:Array;

    public function LoaderEvents() {
        // Run by the host as the application's own content.
        trace("sandbox: " + Security.sandboxType);
        steps = [binary, missing, post, variables, stream, refused, put, noRedirect, responseStatus, idle, sent, last];
        var l:URLLoader = watch(new URLLoader(), "peer.txt");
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

    private function watch(l:*, name:String):* {
        var log:Function = function (e:Event):void {
            var t:String = e.type;
            if (e is ProgressEvent) t += " " + ProgressEvent(e).bytesLoaded + "/" + ProgressEvent(e).bytesTotal;
            if (e is HTTPStatusEvent) t += " " + HTTPStatusEvent(e).status;
            if (e is IOErrorEvent) t += " " + IOErrorEvent(e).errorID;
            trace(name + ": " + t);
        };
        for each (var type:String in ["open", "progress", "httpStatus", "complete", "ioError", "securityError"])
            l.addEventListener(type, log);
        return l;
    }

    private function binary():void {
        var l:URLLoader = watch(new URLLoader(), "binary");
        l.dataFormat = URLLoaderDataFormat.BINARY;
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            var b:ByteArray = l.data;
            trace("binary: " + b.length + " bytes, last " + b[9] + ", loaded " + l.bytesLoaded + "/" + l.bytesTotal);
            next();
        });
        l.load(new URLRequest(base + "/bytes/10"));
    }

    private function missing():void {
        var l:URLLoader = watch(new URLLoader(), "missing");
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("missing: text " + (e.text.indexOf("Error #2032: Stream Error. URL: ") == 0) + ", data '" + l.data + "'");
            next();
        });
        l.load(new URLRequest(base + "/status/404"));
    }

    private function post():void {
        var l:URLLoader = new URLLoader();
        var r:URLRequest = new URLRequest(base + "/echo");
        r.method = URLRequestMethod.POST;
        var v:URLVariables = new URLVariables();
        v.name = "a b";
        r.data = v;
        r.requestHeaders = [new URLRequestHeader("X-Custom_Tag", "7")];
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            var s:String = l.data;
            trace("post: " + (s.indexOf('"method": "POST"') >= 0) + " " + (s.indexOf('"body": "name=a%20b"') >= 0) +
                  " " + (s.indexOf('"x-custom-tag": "7"') >= 0));
            next();
        });
        l.load(r);
    }

    private function variables():void {
        var l:URLLoader = new URLLoader();
        l.dataFormat = URLLoaderDataFormat.VARIABLES;
        var r:URLRequest = new URLRequest(base + "/echo?x=1");
        r.data = "y=2";
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("variables: " + (l.data is URLVariables));
            next();
        });
        l.load(r);
    }

    private function stream():void {
        var s:URLStream = watch(new URLStream(), "stream");
        try { s.readInt(); } catch (e:Error) { trace("stream: before load " + e.errorID); }
        s.endian = "littleEndian";
        s.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("stream: " + s.bytesAvailable + " " + s.readShort() + " " + s.readUnsignedByte());
            try { s.readInt(); } catch (err:Error) { trace("stream: short read " + err.errorID + " left " + s.bytesAvailable); }
            next();
        });
        s.load(new URLRequest(base + "/bytes/6"));
    }

    private function refused():void {
        var r:URLRequest = new URLRequest(base + "/echo");
        try { r.method = "GE T"; } catch (e:Error) { trace("refused: bad method " + e.errorID); }
        // Application content may name any header, but a value must hold
        // printable characters only.
        r.requestHeaders = [new URLRequestHeader("X-Tab", "a\tb")];
        try { new URLLoader().load(r); } catch (e:Error) { trace("refused: header " + e.errorID + " " + e.message); }
        r.requestHeaders = [new URLRequestHeader("User-Agent", "x")];
        trace("refused: user agent header kept " + r.requestHeaders.length);
        var l:URLLoader = watch(new URLLoader(), "traversal");
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void { next(); });
        l.load(new URLRequest(base + "/a/../echo"));
    }

    // The extended features of application content.
    private function put():void {
        var l:URLLoader = new URLLoader();
        var r:URLRequest = new URLRequest(base + "/echo");
        r.method = URLRequestMethod.PUT;
        r.data = "put body";
        r.userAgent = "Script Agent/2";
        try { r.idleTimeout = -1; } catch (e:Error) { trace("put: negative idle time-out " + e.errorID); }
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            var s:String = l.data;
            trace("put: " + (s.indexOf('"method": "PUT"') >= 0) + " " + (s.indexOf('"body": "put body"') >= 0) + " " +
                  (s.indexOf('"user-agent": "Script Agent/2"') >= 0));
            next();
        });
        l.load(r);
    }

    private function noRedirect():void {
        var l:URLLoader = watch(new URLLoader(), "noRedirect");
        var r:URLRequest = new URLRequest(base + "/redirect/302?to=/echo");
        r.followRedirects = false;
        // The redirect itself is the answer: its status is no success.
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void {
            trace("noRedirect: data " + l.data);
            next();
        });
        l.load(r);
    }

    private function responseStatus():void {
        var l:URLLoader = new URLLoader();
        l.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function (e:HTTPStatusEvent):void {
            var peer:String = null;
            var shown:Array = [];
            for each (var h:URLRequestHeader in e.responseHeaders) {
                if (h.name == "X-Peer") peer = h.value;
                if (h.name == "X-Pad" || h.name == "X-Multi") shown.push(h.name + "=[" + h.value + "]");
            }
            trace("responseStatus: " + e.status + " " + (e.responseURL == base + "/status/503") + " X-Peer " + peer);
            trace("responseStatus: trimmed " + shown.join(" "));
        });
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void { trace("responseStatus: ioError"); next(); });
        l.addEventListener(Event.COMPLETE, function (e:Event):void { trace("responseStatus: complete " + l.data); next(); });
        l.load(new URLRequest(base + "/status/503"));
    }

    private function idle():void {
        var l:URLLoader = watch(new URLLoader(), "idle");
        var r:URLRequest = new URLRequest(base + "/slow?gap=2");
        r.idleTimeout = 300;
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void { next(); });
        l.load(r);
    }

    // sendToURL's answer is ignored, but the cookie it set is kept for the
    // next request; URLVariables decode and encode.
    private function sent():void {
        sendToURL(new URLRequest(base + "/setcookie"));
        var v:URLVariables = new URLVariables("a=1&b=x+y&a=2&c=%26");
        trace("sent: variables " + v.a + " " + v.b + " " + v.c);
        try { new URLVariables("novalue"); } catch (e:Error) { trace("sent: bad variables " + e.errorID); }
        var t:Timer = new Timer(500, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:Event):void {
            var l:URLLoader = new URLLoader();
            l.addEventListener(Event.COMPLETE, function (e:Event):void {
                trace("sent: cookie " + (String(l.data).indexOf('"cookie": "flavour=oat"') >= 0));
                next();
            });
            l.load(new URLRequest(base + "/echo"));
        });
        t.start();
    }

    private function last():void {
        trace("done");
    }
}
}
