package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// One of four members of a serverless group that find each other by IP
// multicast announcements (kept on loopback by the test). Each ends with
// three neighbours and the three others' posts, once each. The group's
// name holds the test run's server port, so that runs of the test at the
// same time on one machine (which share the multicast address) do not
// hear each other's members.
public class RtmfpGroupMulticast extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var neighbours:Object = {};
  private var neighbourCount:int = 0;
  private var posts:Object = {};
  private var postCount:int = 0;
  private var duplicates:int = 0;
  private var finishing:Boolean = false;
  private var run:String;

  public function RtmfpGroupMulticast() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      run = String(l.data);
      connect();
    });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function connect():void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp:");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("multicast members " + run);
    s.postingEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.1:30052");
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect" && !neighbours[info.peerID]) {
        neighbours[info.peerID] = true;
        if (++neighbourCount < 3) return;
        trace("neighbours " + neighbourCount);
        group.post({from: nc.nearID});
      } else if (info.code == "NetGroup.Posting.Notify") {
        if (posts[info.message.from]) duplicates++;
        else postCount++;
        posts[info.message.from] = true;
        if (postCount == 3 && !finishing) {
          finishing = true;
          var t:Timer = new Timer(1500, 1);
          t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
            trace("posts " + postCount + ", duplicates " + duplicates);
            trace("done");
          });
          t.start();
        }
      }
    });
  }
}
}
