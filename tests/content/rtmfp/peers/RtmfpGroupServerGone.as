package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.setTimeout;

// A member's connection to the server ends from the server's side (the
// server closes the session): the connection says it closed and its
// group goes with it, without a word of its own; what is asked of the
// group then does nothing, and its close says nothing.
public class RtmfpGroupServerGone extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;

  public function RtmfpGroupServerGone() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code + (e.info.group == null ? "" : e.info.group == group ? " (the group)" : " (another)"));
      if (e.info.code == "NetConnection.Connect.Success") {
        var s:GroupSpecifier = new GroupSpecifier("server gone " + port);
        s.serverChannelEnabled = true;
        s.postingEnabled = true;
        group = new NetGroup(nc, s.groupspecWithAuthorizations());
        group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code != "NetGroup.LocalCoverage.Notify") trace("group: " + e.info.code);
        });
      } else if (e.info.code == "NetGroup.Connect.Success") {
        trace("post taken: " + (group.post("before") != null));
        nc.call("closeMe", null);
      } else if (e.info.code == "NetConnection.Connect.Closed") {
        setTimeout(gone, 0);
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function gone():void {
    trace("after: post " + group.post("after") + ", neighbours " + group.neighborCount + ", strategy " +
          group.replicationStrategy);
    group.close();
    setTimeout(function():void { trace("done"); }, 300);
  }
}
}
