package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Plays what is not a whole FLV file: a missing one (HTTP 404), an empty
// download, a text file, a header alone and a file cut in the middle of a
// tag. Each gets its status codes and the stream stays usable for the next.
public class BadInput extends Sprite {
  private var ns:NetStream;
  private var port:String;
  private var names:Array = ["missing.flv", "empty.flv", "notflv.flv", "header-only.flv", "truncated.flv"];

  public function BadInput() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(p:String):void {
    port = p;
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void { trace("  onMetaData duration " + m.duration); }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level);
      var code:String = e.info.code;
      if (code == "NetStream.Play.StreamNotFound" || code == "NetStream.Buffer.Empty")
        next();
    });
    next();
  }

  private var playing:String = null;

  private function next():void {
    if (playing == "header-only.flv")
      trace("  header only: time " + ns.time + " bufferLength " + ns.bufferLength);
    if (playing == "truncated.flv")
      trace("  truncated: played to near its half " + (ns.time > 1.5 && ns.time < 2.5));
    if (names.length == 0) {
      trace("done");
      return;
    }
    playing = names.shift();
    trace(playing);
    ns.play("http://127.0.0.1:" + port + "/" + playing);
  }
}
}
