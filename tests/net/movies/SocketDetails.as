// A byte socket against the echo peer: the string reads (a byte-order mark
// dropped, text cut at a zero byte), readBytes and writeBytes lengths and
// offsets, writeUTF's limit, "socketData" counts and the addresses this
// platform does not report. The echo peer's port is in "echo.txt".
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.events.TimerEvent;
import tevix.net.Socket;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

public class SocketDetails extends Sprite {
    private var port:int;
    private var got:int = 0;

    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": " + e.name + " " + e.errorID);
        }
    }

    public function SocketDetails() {
        var a:URLLoader = new URLLoader();
        a.addEventListener(Event.COMPLETE, function (e:Event):void {
            port = int(String(a.data));
            echo();
        });
        a.load(new URLRequest("echo.txt"));
    }

    private function echo():void {
        var s:Socket = new Socket();
        s.connect("127.0.0.1", port);
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            trace("connect: local " + s.localAddress + ":" + s.localPort + ", remote " + s.remoteAddress + ":" + s.remotePort);
            attempt("writeUTF of 65536 bytes", function ():* { var t:String = ""; for (var i:int = 0; i < 4096; i++) t += "0123456789abcdef"; s.writeUTF(t); return "written"; });
            attempt("writeBytes past the end", function ():* { var b:ByteArray = new ByteArray(); b.writeUTFBytes("xyz"); s.writeBytes(b, 1, 5); return "written"; });
            attempt("writeBytes null", function ():* { s.writeBytes(null); return "written"; });
            var b:ByteArray = new ByteArray();
            b.writeUTFBytes("abcdef");
            s.writeBytes(b, 10);          // an offset past the end writes nothing
            s.writeBytes(b, 4);           // "ef"
            s.writeBytes(b, 1, 2);        // "bc"
            s.writeByte(0xEF); s.writeByte(0xBB); s.writeByte(0xBF);
            s.writeUTFBytes("bom");
            s.writeUTFBytes("cut"); s.writeByte(0); s.writeUTFBytes("off");
            s.writeUTF("utf");
            s.flush();
        });
        s.addEventListener(ProgressEvent.SOCKET_DATA, function (e:ProgressEvent):void {
            got += e.bytesLoaded;
            if (e.bytesTotal != 0) trace("socketData: bytesTotal " + e.bytesTotal);
            if (got < 4 + 6 + 7 + 5) return;
            trace("socketData: " + got + " bytes in all, available " + s.bytesAvailable);
            got = -1000;
            trace("read: " + s.readUTFBytes(4));
            trace("read: bom [" + s.readUTFBytes(6) + "]");
            trace("read: cut [" + s.readUTFBytes(7) + "]");
            trace("read: utf [" + s.readUTF() + "]");
            var into:ByteArray = new ByteArray();
            attempt("readBytes of everything", function ():* { s.readBytes(into); return into.length; });
            s.close();
            trace("done");
        });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void { trace("ioError " + e.errorID); trace("done"); });
    }
}
}
