package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Sound missing from a file: tone-gap.flv is ten seconds of sound whose
// tags from 1 s to 2 s are gone; avc-damaged.mp4 has garbage over a stretch
// of its coded data, which the sound decoder gives nothing for. The clock
// runs on over the gap, so the sound after it plays at its own times and
// each play ends at the time of its last sound.
public class SoundGap extends Sprite {
  private var port:String;
  private var names:Array = ["tone-gap.flv", "avc-damaged.mp4"];

  public function SoundGap() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); next(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function next():void {
    if (names.length == 0) {
      trace("done");
      return;
    }
    var name:String = names.shift();
    trace(name);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void { trace("  onMetaData duration " + m.duration); }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Play.Stop") {
        trace("  time at the end " + Math.round(ns.time * 10) / 10);
        ns.close();
        next();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
