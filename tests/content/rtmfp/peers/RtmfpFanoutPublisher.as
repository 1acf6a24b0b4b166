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

// Publishes "fan" for direct connections to two RtmfpFanoutSubscriber
// instances at once: once both play, each data message reaches both; each
// subscriber then closes its connection, which ends its peer stream here.
public class RtmfpFanoutPublisher extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var closed:int = 0;
  private var sent:Boolean = false;

  public function RtmfpFanoutPublisher() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetConnection.Connect.Success") {
        trace(code);
        ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
        ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code == "NetStream.Play.Start" && ns.peerStreams.length == 2 && !sent) {
            sent = true;
            trace("two subscribers play");
            ns.send("line", "one");
            ns.send("line", "two");
          }
        });
        ns.publish("fan");
        nc.call("register", null, "fan");
      } else if (code == "NetStream.Connect.Closed") {
        closed++;
        if (closed == 2) {
          trace("both peer streams closed: peer streams " + ns.peerStreams.length + ", unconnected " +
                nc.unconnectedPeerStreams.length);
          // close() is ignored while a status is delivered: it runs a frame later.
          var t:Timer = new Timer(50, 1);
          t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { nc.close(); });
          t.start();
        }
      } else if (code == "NetConnection.Connect.Closed") {
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }
}
}
