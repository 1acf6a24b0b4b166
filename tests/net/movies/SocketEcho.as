// XMLSocket and Socket round trips with an echo peer on loopback (its port
// in "echo.txt" beside the movie), and a refused connection.
package {
import tevix.display.Sprite;
import tevix.events.DataEvent;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.DatagramSocket;
import tevix.net.LocalConnection;
import tevix.net.SecureSocket;
import tevix.net.Socket;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.XMLSocket;

public class SocketEcho extends Sprite {
    private var port:int;

    public function SocketEcho() {
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            port = int(String(l.data));
            xml();
        });
        l.load(new URLRequest("echo.txt"));
    }

    private function xml():void {
        var s:XMLSocket = new XMLSocket();
        var got:int = 0;
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            trace("xml: connect " + s.connected);
            s.send("<hello a='1'/>");
            s.send("caf\u00e9 second");
        });
        s.addEventListener(DataEvent.DATA, function (e:DataEvent):void {
            trace("xml: data " + e.data);
            if (++got == 2) {
                s.close();
                trace("xml: closed " + s.connected);
                bytes();
            }
        });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void { trace("xml: ioError " + e.errorID); });
        try { s.send("too early"); } catch (err:Error) { trace("xml: send before connect " + err.errorID); }
        s.connect("127.0.0.1", port);
    }

    private function bytes():void {
        var s:Socket = new Socket();
        try { s.readInt(); } catch (err:Error) { trace("socket: read before connect " + err.errorID); }
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            s.writeInt(0x01020304);
            s.writeUTF("hi");
            s.writeDouble(2.5);
            s.flush();
        });
        s.addEventListener(ProgressEvent.SOCKET_DATA, function (e:ProgressEvent):void {
            if (s.bytesAvailable < 16) return;
            trace("socket: " + s.readInt() + " " + s.readUTF() + " " + s.readDouble() + " left " + s.bytesAvailable);
            s.close();
            refused();
        });
        s.connect("127.0.0.1", port);
    }

    private function unsupported():void {
        trace("unsupported: " + SecureSocket.isSupported + " " + DatagramSocket.isSupported + " " + LocalConnection.isSupported);
        try { new SecureSocket(); trace("unsupported: secure socket made"); } catch (err:Error) { trace("unsupported: secure socket " + err.errorID); }
        var d:DatagramSocket = new DatagramSocket();
        d.bind(5000);
        trace("unsupported: datagram bound " + d.bound);
        var lc:LocalConnection = new LocalConnection();
        lc.connect("channel");
        lc.client = this;
        trace("unsupported: local connection " + lc.domain + " " + (lc.client == this));
        trace("done");
    }

    private function refused():void {
        var s:Socket = new Socket();
        s.addEventListener(Event.CONNECT, function (e:Event):void { trace("refused: connect?"); });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("refused: ioError " + e.errorID + " " + s.connected);
            unsupported();
        });
        s.connect("127.0.0.1", 1);
    }
}
}
