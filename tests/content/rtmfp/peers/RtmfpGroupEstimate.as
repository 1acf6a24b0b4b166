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

// One of five members of a serverless group found by IP multicast. With
// four neighbours the member estimate is 4 / f + 1, f the part of the ring
// from the second predecessor to the second successor: the figure reaches
// script with all its digits. Members stay until each heard the others'
// posts. The group's name holds the run's server port (see
// RtmfpGroupMulticast).
public class RtmfpGroupEstimate extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var neighbours:Array = [];
  private var posts:Object = {};
  private var postCount:int = 0;
  private var run:String;

  public function RtmfpGroupEstimate() {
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
    var s:GroupSpecifier = new GroupSpecifier("estimate members " + run);
    s.postingEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.2:30053");
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect" && neighbours.indexOf(info.neighbor) < 0) {
        neighbours.push(info.neighbor);
        if (neighbours.length < 4) return;
        var expected:Number = 4 / fraction() + 1;
        var got:Number = group.estimatedMemberCount;
        trace("neighbours " + group.neighborCount + ", estimate is 4 / f + 1 to 1e-9: " +
              (Math.abs(got - expected) <= 1e-9 * expected));
        group.post({from: nc.nearID});
      } else if (info.code == "NetGroup.Posting.Notify" && !posts[info.message.from]) {
        posts[info.message.from] = true;
        if (++postCount == 4) setTimeout(function():void { trace("done"); }, 1500);
      }
    });
  }

  // The neighbours clockwise from this member; f = (ring[1] - ring[n - 2])
  // as a part of the ring.
  private function fraction():Number {
    var own:Array = bytes(group.convertPeerIDToGroupAddress(nc.nearID));
    var ring:Array = neighbours.map(function(a:String, ...rest):Array { return bytes(a); });
    ring.sort(function(x:Array, y:Array):int {
      var dx:String = hex(sub(x, own)), dy:String = hex(sub(y, own));
      return dx < dy ? -1 : dx > dy ? 1 : 0;
    });
    var d:Array = sub(ring[1], ring[ring.length - 2]);
    var f:Number = 0;
    for (var i:int = 31; i >= 0; i--) f = (f + d[i]) / 256;
    return f;
  }

  private static function bytes(text:String):Array {
    var out:Array = [];
    for (var i:int = 0; i < 32; i++) out.push(parseInt(text.substr(2 * i, 2), 16));
    return out;
  }
  private static function hex(b:Array):String {
    var s:String = "";
    for each (var v:int in b) s += "0123456789abcdef".charAt(v >> 4) + "0123456789abcdef".charAt(v & 15);
    return s;
  }
  private static function sub(a:Array, b:Array):Array {
    var out:Array = [], borrow:int = 0;
    for (var i:int = 31; i >= 0; i--) {
      var v:int = a[i] - b[i] - borrow;
      borrow = v < 0 ? 1 : 0;
      out[i] = (v + 256) & 255;
    }
    return out;
  }
}
}
