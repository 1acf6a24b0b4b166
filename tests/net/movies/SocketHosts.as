// Sockets of an application movie to an echo peer that listens on the IPv6
// loopback only: the bracketed and the bare address reach it; a host with
// an opening bracket and no closing one, and the IPv4 loopback, do not.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.Socket;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class SocketHosts extends Sprite {
    private var port:int;
    private var hosts:Array = ["[::1]", "::1", "[::1", "127.0.0.1"];

    public function SocketHosts() {
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            port = int(String(l.data));
            next();
        });
        l.load(new URLRequest("echo.txt"));
    }

    private function next():void {
        if (hosts.length == 0) {
            trace("done");
            return;
        }
        var host:String = hosts.shift();
        var s:Socket = new Socket();
        var got:String = "";
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            s.writeUTFBytes("hello;");
            s.flush();
        });
        s.addEventListener(ProgressEvent.SOCKET_DATA, function (e:ProgressEvent):void {
            got += s.readUTFBytes(s.bytesAvailable);
            if (got.indexOf(";") < 0) return;
            trace(host + ": echoed " + got);
            s.close();
            next();
        });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(host + ": ioError " + e.errorID);
            next();
        });
        s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            trace(host + ": securityError " + e.errorID);
            next();
        });
        try {
            s.connect(host, port);
        } catch (e:Error) {
            trace(host + ": " + e.name + " " + e.errorID);
            next();
        }
    }
}
}
