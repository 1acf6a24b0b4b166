// An application movie sends 300,000 bytes to an echo peer and reads them
// back: a connection reads at most one 65,536-byte buffer per frame, so no
// socketData event brings more, and the bytes come back whole.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.Socket;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

public class SocketChunks extends Sprite {
    public function SocketChunks() {
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void { run(int(String(l.data))); });
        l.load(new URLRequest("echo.txt"));
    }

    private function run(port:int):void {
        var s:Socket = new Socket();
        var total:int = 300000;
        var got:ByteArray = new ByteArray();
        var largest:uint = 0;
        var frames:int = 0;
        var framesWithData:int = 0;
        var dataThisFrame:Boolean = false;
        var eventsThisFrame:int = 0;
        var mostEventsInAFrame:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            frames++;
            if (dataThisFrame) framesWithData++;
            dataThisFrame = false;
            eventsThisFrame = 0;
        });
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            var out:ByteArray = new ByteArray();
            for (var i:int = 0; i < total; i++) out.writeByte(i % 251);
            s.writeBytes(out);
            s.flush();
        });
        s.addEventListener(ProgressEvent.SOCKET_DATA, function (e:ProgressEvent):void {
            largest = Math.max(largest, e.bytesLoaded);
            dataThisFrame = true;
            eventsThisFrame++;
            mostEventsInAFrame = Math.max(mostEventsInAFrame, eventsThisFrame);
            s.readBytes(got, got.length, s.bytesAvailable);
            if (got.length < total) return;
            var whole:Boolean = got.length == total;
            for (var i:int = 0; whole && i < total; i++) whole = got[i] == i % 251;
            trace("read back " + got.length + " bytes, whole " + whole);
            trace("largest event at most 65536: " + (largest <= 65536) + ", more than one event in a frame: " +
                  (mostEventsInAFrame > 1) + ", frames with data at least 5: " + (framesWithData + 1 >= 5));
            s.close();
            trace("done");
        });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void { trace("ioError " + e.errorID); trace("done"); });
        s.connect("127.0.0.1", port);
    }
}
}
