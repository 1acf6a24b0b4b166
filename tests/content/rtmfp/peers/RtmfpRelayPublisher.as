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

// A player that reaches other players only through the TURN relay its
// system configuration names (RtmfpRelayPublisher.qzs.cfg): it waits until
// the server was told its relayed address, publishes "cam" for direct
// connections and registers under "pub"; RtmfpRelaySubscriber, in another
// namespace, plays it by peer ID and gets its data messages.
public class RtmfpRelayPublisher extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function RtmfpRelayPublisher() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-server.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function start(server:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      trace("connection: " + code);
      if (code == "NetConnection.Connect.Success") waitForRelay(publish);
      else if (code == "NetStream.Connect.Closed") later(100, function():void { nc.close(); });
      else if (code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://" + server + "/app");
  }

  // The relayed address reaches the server in setPeerInfo (at connect, or
  // a few seconds after the allocation).
  private function waitForRelay(then:Function):void {
    nc.call("relayed", new Responder(function(yes:Boolean):void {
      if (!yes) { later(200, function():void { waitForRelay(then); }); return; }
      trace("the server knows the relayed address");
      then();
    }));
  }

  private function publish():void {
    ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
    ns.client = {onPeerConnect: function(subscriber:NetStream):Boolean {
      trace("onPeerConnect: the subscriber's farID is a peer ID: " + /^[0-9a-f]{64}$/.test(subscriber.farID));
      return true;
    }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("stream: " + e.info.code);
      if (e.info.code == "NetStream.Play.Start")
        for (var i:int = 1; i <= 3; i++) ns.send("greet", "through the relay", i);
    });
    ns.publish("cam");
    nc.call("register", null, "pub");
  }
}
}
