package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.NetStreamPlayTransitions;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A server that switches a stream tells the time of the switch (user
// control event 43): what the stream has buffered from that time on goes,
// so the new stream's messages follow on. The application peer sends five
// seconds of sound for "switching" and the event at the switch's offset.
// The buffer time is long, so nothing plays meanwhile.
public class AppSwitchCut extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var waited:int = 0;

  public function AppSwitchCut() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, connected);
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/streams");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connected(e:NetStatusEvent):void {
    if (e.info.code != "NetConnection.Connect.Success") return;
    ns = new NetStream(nc);
    ns.bufferTime = 30;
    ns.addEventListener(NetStatusEvent.NET_STATUS, status);
    ns.play("switching");
    var t:Timer = new Timer(20);
    t.addEventListener(TimerEvent.TIMER, waitForSound);
    t.start();
  }

  private static function tenths(s:Number):String { return (Math.round(s * 10) / 10).toFixed(1); }

  // Until the five seconds are in (or 10 s have passed).
  private function waitForSound(e:TimerEvent):void {
    if (ns.bufferLength < 4.85 && ++waited < 500) return;
    Timer(e.target).stop();
    trace("buffered " + tenths(ns.bufferLength) + " s, time " + tenths(ns.time));
    var o:NetStreamPlayOptions = new NetStreamPlayOptions();
    o.streamName = "other";
    o.transition = NetStreamPlayTransitions.SWITCH;
    o.offset = 2;
    ns.play2(o);
  }

  private function status(e:NetStatusEvent):void {
    if (e.info.code != "NetStream.Play.Transition") return;
    trace("after the switch at 2 s: buffered " + tenths(ns.bufferLength) + " s");
    nc.close();
    trace("done");
  }
}
}
