// An application movie closes sockets to an echo peer: one closed while its
// connection is still being made (to a known address, and to a host name
// still being looked up) hears that the connect failed, "ioError" 2031 from
// inside close; one closed after its "connect" closes quietly; an XMLSocket
// closed early hears the same as a socket; a handler of that "ioError" may
// connect again, and the new connection is left alone by the close.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.Socket;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.XMLSocket;
import tevix.utils.setTimeout;

public class SocketCloseEarly extends Sprite {
    private var port:int;
    private var kept:Array = [];

    public function SocketCloseEarly() {
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            port = int(String(l.data));
            start();
        });
        l.load(new URLRequest("echo.txt"));
    }

    private function watch(name:String, s:Object):void {
        kept.push(s);
        for each (var type:String in ["connect", "close", "ioError", "securityError"])
            s.addEventListener(type, function (e:Event):void {
                trace(name + ": " + e.type + (e is IOErrorEvent ? " " + IOErrorEvent(e).errorID : "") +
                      ", connected " + s.connected);
            });
    }

    private function start():void {
        for each (var host:String in ["127.0.0.1", "localhost"]) {
            var s:Socket = new Socket();
            watch(host, s);
            s.connect(host, port);
            trace(host + ": close");
            s.close();
            trace(host + ": closed, connected " + s.connected);
        }
        var x:XMLSocket = new XMLSocket();
        watch("xml", x);
        x.connect("127.0.0.1", port);
        x.close();
        trace("xml: closed");

        var again:Socket = new Socket();
        var first:Boolean = true;
        watch("again", again);
        again.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            if (!first) return;
            first = false;
            again.connect("127.0.0.1", port);
        });
        again.addEventListener(Event.CONNECT, function (e:Event):void { closeLate(); });
        again.connect("127.0.0.1", port);
        again.close();
        trace("again: closed");
    }

    private function closeLate():void {
        var late:Socket = new Socket();
        watch("late", late);
        late.addEventListener(Event.CONNECT, function (e:Event):void {
            late.close();
            trace("late: closed, connected " + late.connected);
            // Whatever was still to come of the early ones has come by now.
            setTimeout(function ():void { trace("done"); }, 500);
        });
        late.connect("127.0.0.1", port);
    }
}
}
