package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays tone-gap.flv: ten seconds of sound whose tags from 1 s to 2 s are
// missing. The clock runs on over the gap, so the sound after it plays at
// its own times and the play ends at the time of the last sound.
public class SoundGap extends Sprite {
  public function SoundGap() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void { trace("onMetaData duration " + m.duration); }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Play.Stop") {
        trace("time at the end " + Math.round(ns.time * 10) / 10);
        trace("done");
      }
    });
    ns.play("http://127.0.0.1:" + port + "/tone-gap.flv");
  }
}
}
