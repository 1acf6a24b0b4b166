// A byte socket's stream: the checks of a socket without one, output
// progress, short reads, the data of a peer that closes (readable in the
// "close" handler, gone after it), and a refused connection. The echo
// peer's port is in "echo.txt", the HTTP peer's URL in "peer.txt".
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.OutputProgressEvent;
import tevix.events.ProgressEvent;
import tevix.events.TimerEvent;
import tevix.net.Socket;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

public class SocketStream extends Sprite {
    private var echoPort:int;
    private var httpPort:int;

    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": " + e.name + " " + e.errorID);
        }
    }

    private static function later(f:Function):void {
        var t:Timer = new Timer(1, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { f(); });
        t.start();
    }

    public function SocketStream() {
        var a:URLLoader = new URLLoader();
        a.addEventListener(Event.COMPLETE, function (e:Event):void {
            echoPort = int(String(a.data));
            var b:URLLoader = new URLLoader();
            b.addEventListener(Event.COMPLETE, function (e:Event):void {
                var url:String = String(b.data).split("\n").join("");
                httpPort = int(url.substring(url.lastIndexOf(":") + 1));
                fresh();
            });
            b.load(new URLRequest("peer.txt"));
        });
        a.load(new URLRequest("echo.txt"));
    }

    private function fresh():void {
        var s:Socket = new Socket();
        trace("fresh: connected " + s.connected + " timeout " + s.timeout);
        attempt("fresh readByte", function ():* { return s.readByte(); });
        attempt("fresh bytesAvailable", function ():* { return s.bytesAvailable; });
        attempt("fresh writeByte", function ():* { s.writeByte(1); return "written"; });
        attempt("fresh flush", function ():* { s.flush(); return "flushed"; });
        attempt("fresh close", function ():* { s.close(); return "closed"; });
        attempt("fresh writeUTF null", function ():* { s.writeUTF(null); return "written"; });
        s.timeout = 100;
        trace("timeout 100 reads " + s.timeout);
        attempt("endian x", function ():* { s.endian = "x"; return s.endian; });
        attempt("objectEncoding 1", function ():* { s.objectEncoding = 1; return s.objectEncoding; });
        // The refused connect leaves its time-out running: application
        // content hears of it as an I/O error.
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("time-out after the refused connect: " + e.type + " " + e.errorID + " " + e.text);
            echo();
        });
        attempt("port 65536", function ():* { s.connect("127.0.0.1", 65536); return "connecting"; });
    }

    private function echo():void {
        var s:Socket = new Socket();
        s.addEventListener(OutputProgressEvent.OUTPUT_PROGRESS, function (e:OutputProgressEvent):void {
            trace("echo: " + e.type + " pending " + e.bytesPending + " total " + e.bytesTotal + " " + (e is OutputProgressEvent));
        });
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            trace("echo: connect " + s.connected);
            s.writeByte(1);
            s.writeByte(2);
            s.writeByte(3);
            trace("echo: pending before flush " + s.bytesPending);
            s.flush();
        });
        s.addEventListener(ProgressEvent.SOCKET_DATA, function (e:ProgressEvent):void {
            if (s.bytesAvailable < 3) return;
            attempt("echo readInt of 3 bytes", function ():* { return s.readInt(); });
            trace("echo: still available " + s.bytesAvailable + " first " + s.readUnsignedByte());
            s.close();
            trace("echo: closed, connected " + s.connected);
            attempt("echo readByte after close", function ():* { return s.readByte(); });
            attempt("echo close again", function ():* { s.close(); return "closed"; });
            closing();
        });
        s.connect("127.0.0.1", echoPort);
    }

    private function closing():void {
        var s:Socket = new Socket();
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            s.writeUTFBytes("GET /status/204 HTTP/1.0\r\nConnection: close\r\n\r\n");
            s.flush();
        });
        s.addEventListener(Event.CLOSE, function (e:Event):void {
            var text:String = s.readUTFBytes(s.bytesAvailable);
            trace("close: connected " + s.connected + " readable " + text.substring(0, text.indexOf("\r")));
            later(function ():void {
                trace("after close: connected " + s.connected);
                attempt("after close bytesAvailable", function ():* { return s.bytesAvailable; });
                attempt("after close readByte", function ():* { return s.readByte(); });
                refused();
            });
        });
        s.connect("127.0.0.1", httpPort);
    }

    private function refused():void {
        var s:Socket = new Socket();
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("refused: ioError " + e.errorID + " connected " + s.connected);
            attempt("refused readByte", function ():* { return s.readByte(); });
            trace("done");
        });
        s.addEventListener(Event.CONNECT, function (e:Event):void { trace("refused: connect?"); });
        s.connect("127.0.0.1", 1);
    }
}
}
