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
import tevix.system.System;
import tevix.utils.Timer;

// A member that lets go of its group without closing it once a neighbour
// joined (RtmfpGroupKeeper): when the group is collected it leaves the
// group, so the neighbour sees it go, and the connection hears
// "NetGroup.Connect.Closed" without a group.
public class RtmfpGroupDropped extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var collector:Timer;

  public function RtmfpGroupDropped() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, connectionStatus);
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function connectionStatus(e:NetStatusEvent):void {
    var code:String = e.info.code;
    trace("connection: " + code + (code.indexOf("NetGroup.") == 0 ? ", group " + e.info.group : ""));
    if (code == "NetConnection.Connect.Success") {
      nc.call("register", new Responder(function(r:*):void { join(); }), "dropped");
    } else if (code == "NetGroup.Connect.Closed") {
      collector.stop();
      var t:Timer = new Timer(50, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { nc.close(); });
      t.start();
    } else if (code == "NetConnection.Connect.Closed") {
      trace("done");
    }
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("dropped");
    s.postingEnabled = true;
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
  }

  private function groupStatus(e:NetStatusEvent):void {
    if (e.info.code != "NetGroup.Neighbor.Connect") return;
    trace("neighbour connected; the group is let go");
    group = null;
    collectUntilFound();
  }

  // Collections until the group is found unreachable (in a function of its
  // own: a closure made in the handler would hold the handler's event,
  // whose target is the group).
  private function collectUntilFound():void {
    collector = new Timer(100);
    collector.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { System.gc(); });
    collector.start();
  }
}
}
