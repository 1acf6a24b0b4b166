package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Two members of a group without a server channel: each names the other
// with addNeighbor at about the same time (RtmfpGroupPairB is the other).
// Each gets one neighbour, posts once and hears the other's post; then the
// first closes its group and the second sees the neighbour go.
public class RtmfpGroupPair extends Sprite {
  private var me:String;
  private var other:String;
  // This member's name and the other's.
  protected function names():Array { return ["a", "b"]; }
  private var nc:NetConnection;
  private var group:NetGroup;
  private var otherId:String;
  private var connects:int = 0;

  public function RtmfpGroupPair() {
    me = names()[0];
    other = names()[1];
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code.indexOf("NetGroup.") != 0) trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success")
        nc.call("register", new Responder(function(r:*):void { lookup(); }), me);
      else if (e.info.code == "NetGroup.Connect.Success")
        trace("addNeighbor " + group.addNeighbor(otherId));
      else if (e.info.code == "NetGroup.Connect.Closed") {
        trace("closed");
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) {
        var t:Timer = new Timer(50, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { lookup(); });
        t.start();
        return;
      }
      otherId = id;
      var s:GroupSpecifier = new GroupSpecifier("pair");
      s.postingEnabled = true;
      group = new NetGroup(nc, s.groupspecWithAuthorizations());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    }), other);
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      trace("neighbour connected: the other " + (info.peerID == otherId) + ", count " + group.neighborCount);
      if (++connects == 1) group.post({from: me});
      break;
    case "NetGroup.Neighbor.Disconnect":
      trace("neighbour gone: the other " + (info.peerID == otherId) + ", count " + group.neighborCount);
      trace("done");
      break;
    case "NetGroup.Posting.Notify":
      trace("post from " + info.message.from);
      if (me == "a") {
        var t:Timer = new Timer(500, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { group.close(); });
        t.start();
      }
      break;
    }
  }
}
}
