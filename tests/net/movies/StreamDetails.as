// URLStream reads and URLRequest building against the loopback peer: the
// signed and unsigned reads, the byte order set before a load, a GET whose
// URL has a query already, "variables" of an empty body, the state of the
// stream after its end and after close, and the request's own checks.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.net.URLStream;
import tevix.net.URLVariables;
import tevix.utils.ByteArray;
import tevix.utils.Timer;
import tevix.events.TimerEvent;

public class StreamDetails extends Sprite {
    private var base:String;
    private var steps:Array;

    public function StreamDetails() {
        steps = [reads, query, emptyVariables, failedData, closed, requestChecks, last];
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            next();
        });
        l.load(new URLRequest("peer.txt"));
    }

    private function next():void { steps.shift()(); }

    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": " + Object(e).constructor + " " + e.errorID);
        }
    }

    // /bytes/n sends the bytes i % 251: 00 01 02 ... FA 00 01 ...
    private function reads():void {
        var s:URLStream = new URLStream();
        s.endian = "littleEndian";
        s.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("reads: connected " + s.connected + ", available " + s.bytesAvailable +
                  ", position " + s.position + ", length " + s.length);
            trace("reads: little-endian short " + s.readShort() + ", int " + s.readInt());
            s.endian = "bigEndian";
            trace("reads: big-endian short " + s.readShort() + ", unsigned int " + s.readUnsignedInt());
            var skip:ByteArray = new ByteArray();
            s.readBytes(skip, 0, 250 - 12);
            trace("reads: byte 250 signed " + s.readByte() + ", then unsigned " + s.readUnsignedByte() +
                  ", boolean " + s.readBoolean() + " " + s.readBoolean());
            trace("reads: multi-byte " + s.readMultiByte(3, "iso-8859-1").length + ", left " + s.bytesAvailable);
            attempt("reads: readInt of 3 bytes", function ():* { return s.readInt(); });
            trace("reads: left after the failed read " + s.bytesAvailable);
            next();
        });
        s.load(new URLRequest(base + "/bytes/260"));
    }

    private function query():void {
        var l:URLLoader = new URLLoader();
        var r:URLRequest = new URLRequest(base + "/echo?x=0");
        r.data = "a=1";
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            var path:String = JSON.parse(String(l.data)).path;
            trace("query: path " + path);
            var m:URLLoader = new URLLoader();
            var q:URLRequest = new URLRequest(base + "/echo");
            q.data = new URLVariables("b=2&c=x y");
            m.addEventListener(Event.COMPLETE, function (e:Event):void {
                trace("query: variables path " + JSON.parse(String(m.data)).path);
                next();
            });
            m.load(q);
        });
        l.load(r);
    }

    private function emptyVariables():void {
        var l:URLLoader = new URLLoader();
        l.dataFormat = URLLoaderDataFormat.VARIABLES;
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("variables of an empty body: " + (l.data is String) + " '" + l.data + "'");
            next();
        });
        l.load(new URLRequest(base + "/bytes/0"));
    }

    private function failedData():void {
        var l:URLLoader = new URLLoader();
        l.dataFormat = URLLoaderDataFormat.BINARY;
        l.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("cut short: ioError " + e.errorID + ", data " + (l.data is ByteArray) + " " + l.data.length);
            next();
        });
        l.addEventListener(Event.COMPLETE, function (e:Event):void { trace("cut short: complete"); next(); });
        l.load(new URLRequest(base + "/close-early"));
    }

    private function closed():void {
        var s:URLStream = new URLStream();
        for each (var type:String in ["open", "progress", "httpStatus", "complete", "ioError"])
            s.addEventListener(type, function (e:Event):void { trace("closed: " + e.type + " after close"); });
        s.load(new URLRequest(base + "/slow?gap=0.05"));
        trace("closed: connected while loading " + s.connected);
        s.close();
        trace("closed: connected " + s.connected);
        attempt("closed: bytesAvailable", function ():* { return s.bytesAvailable; });
        attempt("closed: close again", function ():* { s.close(); return "closed"; });
        attempt("closed: load null", function ():* { s.load(null); return "loaded"; });
        var t:Timer = new Timer(400, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { next(); });
        t.start();
    }

    private function requestChecks():void {
        var r:URLRequest = new URLRequest();
        trace("request: " + r.method + " " + r.data + " " + r.requestHeaders.length + " " + r.url + " " + r.contentType);
        attempt("request: digest of 63 digits", function ():* { r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"; return r.digest; });
        attempt("request: digest with a non-digit", function ():* { r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg"; return r.digest; });
        attempt("request: digest lower case", function ():* { r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"; return r.digest; });
        attempt("request: digest null", function ():* { r.digest = null; return r.digest; });
        attempt("request: method null", function ():* { r.method = null; return r.method; });
        attempt("request: method post", function ():* { r.method = "post"; return r.method; });
        attempt("request: method PATCH", function ():* { r.method = "PATCH"; return r.method; });
        attempt("request: idleTimeout 1.5", function ():* { r.idleTimeout = 1.5; return r.idleTimeout; });
        r.requestHeaders = [new URLRequestHeader("X-A", "1"), new URLRequestHeader("user-agent", "Probe/1"), new URLRequestHeader("X-B", "2")];
        trace("request: headers " + r.requestHeaders.length + " " + r.requestHeaders[1].name + ", user agent " + r.userAgent);
        attempt("request: user agent null", function ():* { r.userAgent = null; return r.userAgent.indexOf("Mozilla/5.0 (iOS; U; ") == 0; });
        var big:Array = [];
        for (var i:int = 0; i < 90; i++) big.push(new URLRequestHeader("X-Long-" + i, "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"));
        var b:URLRequest = new URLRequest(base + "/echo");
        b.requestHeaders = big;
        attempt("request: headers of 8192 characters or more", function ():* { new URLLoader().load(b); return "loaded"; });
        next();
    }

    private function last():void { trace("done"); }
}
}
