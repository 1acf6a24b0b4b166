package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// The server's marks 31 and 32 cut the time between them out of a stream's
// maximum rate ("marked": two bursts of sound 3.5 s apart, the marks over
// the middle 3 s): the maximum counts the bytes over half a second, not
// 3.5 s. A busy machine reads the bursts late and moves the half second
// either way, so the check only asks for far more than 3.5 s would give.
// The byte counts hold the sound (ten messages of 552 bytes) and, as data,
// the stream's commands both ways: the "play" it sent (27 bytes, an AMF3
// command) and the server's onStatus answer (71).
public class AppMarkedRates extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function AppMarkedRates() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") play();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function play():void {
    ns = new NetStream(nc);
    ns.play("marked");
    var t:Timer = new Timer(7000, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
      var ratio:Number = ns.info.maxBytesPerSecond / ns.info.byteCount;
      trace("bytes " + ns.info.byteCount + ", maximum over much less than the gap: " + (ratio > 0.7));
      trace("sound " + ns.info.audioByteCount + ", pictures " + ns.info.videoByteCount + ", data " + ns.info.dataByteCount);
      trace("done");
    });
    t.start();
  }
}
}
