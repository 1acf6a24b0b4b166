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

// One of MEMBERS members of a serverless group found by IP multicast, more
// than a member links to: each member keeps links to the three nearest
// members on each side of the ring and to a few others, not to everyone.
// Every member posts its peer ID once and hears each other's post once;
// once it heard all, it checks that its six nearest on the ring are among
// its neighbours, then posts how many neighbours it has. The group's name
// holds the run's server port (see RtmfpGroupMulticast).
public class RtmfpGroupLarge extends Sprite {
  private static const MEMBERS:int = 24;
  private var nc:NetConnection;
  private var group:NetGroup;
  private var neighbours:Object = {};
  private var members:Array = [];
  private var hellos:Object = {};
  private var reports:Object = {};
  private var reportCount:int = 0;
  private var fewest:int = MEMBERS;
  private var duplicates:int = 0;
  private var posted:Boolean = false;
  private var run:String;

  public function RtmfpGroupLarge() {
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
    var s:GroupSpecifier = new GroupSpecifier("large group " + run);
    s.postingEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.5:30055");
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    joinedAt = new Date().getTime();
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect") {
        neighbours[info.peerID] = true;
        if (!posted) {
          posted = true;
          group.post({hello: nc.nearID});
        }
      } else if (info.code == "NetGroup.Neighbor.Disconnect") {
        delete neighbours[info.peerID];
      } else if (info.code == "NetGroup.Posting.Notify") {
        var m:Object = info.message;
        if (m.hello != null) {
          if (hellos[m.hello]) duplicates++;
          hellos[m.hello] = true;
          members.push(m.hello);
          if (members.length == MEMBERS - 1) checkWhenSettled();
        } else if (m.report != null) {
          if (reports[m.report]) duplicates++;
          reports[m.report] = true;
          fewest = Math.min(fewest, m.count);
          if (++reportCount == MEMBERS - 1) setTimeout(finish, 2000);
        }
      }
    });
  }

  // The topology's first maintenance comes 15 s after the join: by then
  // every member has heard of the others from its neighbours' peer lists.
  private var joinedAt:Number;
  private function checkWhenSettled():void {
    setTimeout(check, Math.max(0, joinedAt + 20000 - new Date().getTime()));
  }

  private function check():void {
    trace("posts " + members.length + ", duplicates " + duplicates);
    var own:String = group.convertPeerIDToGroupAddress(nc.nearID);
    var ring:Array = members.map(function(id:String, ...rest):Object {
      return {id: id, at: hex(sub(bytes(group.convertPeerIDToGroupAddress(id)), bytes(own)))};
    });
    ring.sortOn("at");
    var linked:Boolean = true;
    for each (var k:int in [0, 1, 2, ring.length - 3, ring.length - 2, ring.length - 1])
      linked = linked && neighbours[ring[k].id] == true;
    trace("the three nearest on each side of the ring are neighbours: " + linked);
    var count:int = 0;
    for (var id:String in neighbours) count++;
    fewest = Math.min(fewest, count);
    group.post({report: nc.nearID, count: count});
  }

  private function finish():void {
    trace("reports " + reportCount + ", duplicates " + duplicates);
    trace("some member has fewer than " + (MEMBERS - 1) + " neighbours: " + (fewest < MEMBERS - 1));
    setTimeout(function():void { trace("done"); }, 3000);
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
