package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// MP4 files whose one track is script data, in AMF0 and in AMF3: each
// sample reaches the client as the call it holds, at its time.
public class Mp4DataTrack extends Sprite {
  private var port:String;
  private var names:Array = ["data-amf0.mp4", "data-amf3.mp4"];

  public function Mp4DataTrack() {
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
    var cues:Array = [0, 0.5];
    ns.client = {
      onMetaData: function(m:Object):void { trace("  onMetaData duration " + m.duration); },
      onCuePoint: function(c:Object):void {
        var want:Number = cues.length ? cues.shift() : -1;
        trace("  onCuePoint " + c.name + " on time " + (Math.abs(ns.time - want) < 0.15));
      }
    };
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Play.Stop") {
        ns.close();
        next();
      }
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
