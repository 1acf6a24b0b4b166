package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// One of two members of a serverless group (found by IP multicast, kept on
// loopback by the test) that publish a multicast stream of one name,
// "live", once both other members are their neighbours. Every 100 ms it
// sends one or two numbered messages tagged with its peer ID, so that the
// two streams' fragment numbers keep overtaking each other; both also go
// to the group's IP-multicast address. RtmfpGroupTwinPlayer plays the name
// and posts once it has enough; then this member ends.
public class RtmfpGroupTwinPublisher extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var ns:NetStream;
  private var run:String;
  private var neighbours:int = 0;
  private var sender:Timer;
  private var sent:int = 0;
  private var finished:Boolean = false;

  public function RtmfpGroupTwinPublisher() {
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
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp:");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("twin publishers " + run);
    s.postingEnabled = true;
    s.multicastEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.25:30625");
    var spec:String = s.groupspecWithAuthorizations();
    group = new NetGroup(nc, spec);
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetGroup.Neighbor.Connect" && ++neighbours == 2 && sender == null) publish();
      else if (code == "NetGroup.Posting.Notify" && !finished) {
        finished = true;
        sender.stop();
        trace("the player has enough");
        trace("done");
      }
    });
    ns = new NetStream(nc, spec);
  }

  private function publish():void {
    ns.publish("live");
    sender = new Timer(100);
    sender.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      for (var k:int = Math.random() < 0.5 ? 1 : 2; k > 0; k--) ns.send("onChunk", nc.nearID, ++sent);
    });
    sender.start();
  }
}
}
