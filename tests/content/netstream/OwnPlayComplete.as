package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetDataEvent;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A file that carries its own play-complete notice (a data message
// "onPlayStatus" with "NetStream.Play.Complete", here at 1 s of a 10 s
// tone): the notice waits for the end of the play and comes then, once, in
// place of the one the stream makes itself; its event keeps the message's
// time. A second play of the file holds it again.
public class OwnPlayComplete extends Sprite {
  private var ns:NetStream;
  private var url:String;
  private var plays:int = 0;

  public function OwnPlayComplete() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onPlayStatus: function(o:Object):void {
      trace("client onPlayStatus " + o.code + " at the end " + (ns.time > 9.5));
    }};
    ns.addEventListener(NetDataEvent.MEDIA_TYPE_DATA, function(e:NetDataEvent):void {
      if (e.info.handler == "onPlayStatus")
        trace("mediaTypeData onPlayStatus " + e.info.args[0].code + " stamped " + e.timestamp + ", at the end " + (ns.time > 9.5));
    });
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start" && e.info.code != "NetStream.Play.Stop") return;
      trace("status " + e.info.code);
      if (e.info.code != "NetStream.Play.Stop") return;
      if (++plays == 2) {
        trace("done");
        return;
      }
      ns.play(url);
    });
    url = "http://127.0.0.1:" + port + "/tone-complete.flv";
    ns.play(url);
  }
}
}
