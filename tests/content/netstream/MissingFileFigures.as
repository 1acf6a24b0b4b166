package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A missing file (HTTP 404): content of SWF 10 and later gets the
// server's error page as the stream's bytes (its length the total) before
// the stream is not found; the page is no FLV file.
public class MissingFileFigures extends Sprite {
  public function MissingFileFigures() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level + ": bytesLoaded " + ns.bytesLoaded + " bytesTotal " + ns.bytesTotal);
      trace("done");
    });
    ns.play("http://127.0.0.1:" + port + "/missing.flv");
  }
}
}
