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

// Two members of a group with IP-multicast member updates, each on an
// address of its own, so neither hears the other's announcements. A test
// peer (group_update_peer.py) hears RtmfpGroupUpdatesB's and passes its
// peer ID on to this member's address as a member update: a hint, reached
// through the server. The link comes at the topology's first look, 15 s
// after the join; then this member posts to the other. The group's name
// holds the test run's server port: runs at the same time on one machine
// share the multicast addresses.
public class RtmfpGroupUpdates extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var joinedAt:Number;
  private var run:String;

  protected function get heard():Boolean { return false; }

  public function RtmfpGroupUpdates() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      run = String(l.data);
      start(run);
    });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("updates " + run);
    s.postingEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress(heard ? "239.254.52.12:30612" : "239.254.52.11:30611");
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    joinedAt = new Date().getTime();
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect") {
        if (heard) {
          trace("linked");
        } else {
          trace("linked after the topology's first look: " + (new Date().getTime() - joinedAt >= 14000));
          group.post({from: "member told of the other"});
          setTimeout(function():void { trace("done"); }, 2000);
        }
      } else if (info.code == "NetGroup.Posting.Notify") {
        trace("post from the " + info.message.from);
        setTimeout(function():void { trace("done"); }, 500);
      }
    });
  }
}
}
