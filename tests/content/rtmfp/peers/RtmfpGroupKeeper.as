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

// The other member of RtmfpGroupDropped's group: it names that member with
// addNeighbor and waits for it to leave.
public class RtmfpGroupKeeper extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var otherId:String;

  public function RtmfpGroupKeeper() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code.indexOf("NetGroup.") != 0) trace("connection: " + code);
      if (code == "NetConnection.Connect.Success") lookup();
      else if (code == "NetGroup.Connect.Success") trace("addNeighbor " + group.addNeighbor(otherId));
      else if (code == "NetConnection.Connect.Closed") trace("done");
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
      var s:GroupSpecifier = new GroupSpecifier("dropped");
      s.postingEnabled = true;
      group = new NetGroup(nc, s.groupspecWithAuthorizations());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    }), "dropped");
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    if (info.code == "NetGroup.Neighbor.Connect") {
      trace("neighbour connected: the other " + (info.peerID == otherId));
    } else if (info.code == "NetGroup.Neighbor.Disconnect") {
      trace("neighbour gone: the other " + (info.peerID == otherId) + ", count " + group.neighborCount);
      group.close();
      nc.close();
    }
  }
}
}
