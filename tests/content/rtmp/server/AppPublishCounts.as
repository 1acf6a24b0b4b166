package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamInfo;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A publishing stream counts in its data bytes every message it sends or
// receives: the "publish" command (34 bytes, AMF3), the server's onStatus
// answer (74) and the data message sent (50); what its close sends comes
// after, and the close starts the counts again.
public class AppPublishCounts extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function AppPublishCounts() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") publish();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function counts(when:String):void {
    var i:NetStreamInfo = ns.info;
    trace(when + ": sound " + i.audioByteCount + ", pictures " + i.videoByteCount + ", data " + i.dataByteCount +
          ", all " + i.byteCount);
  }

  private function publish():void {
    ns = new NetStream(nc);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
      if (e.info.code != "NetStream.Publish.Start") return;
      ns.send("@setDataFrame", "onMetaData", {width: 320});
      counts("publishing");
      ns.close();
      counts("closed");
      trace("done");
    });
    ns.publish("pub", "live");
  }
}
}
