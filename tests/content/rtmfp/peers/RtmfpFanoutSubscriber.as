package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Plays RtmfpFanoutPublisher's "fan" by its peer ID and closes the
// connection after the publisher's two lines.
public class RtmfpFanoutSubscriber extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var lines:int = 0;

  public function RtmfpFanoutSubscriber() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") lookup();
      else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) {
        var t:Timer = new Timer(100, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { lookup(); });
        t.start();
        return;
      }
      ns = new NetStream(nc, id);
      ns.client = {line: function(text:String):void {
        trace("line " + text);
        if (++lines == 2) nc.close();
      }};
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void { trace("stream: " + e.info.code); });
      ns.play("fan");
    }), "fan");
  }
}
}
