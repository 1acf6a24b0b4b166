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

// Three members of a group without a server channel: this one registers
// its peer ID with the server; the two RtmfpGroupTrioJoiner members only
// name it with addNeighbor and learn of each other from its peer lists.
// Each ends with two neighbours and the two others' posts, once each.
public class RtmfpGroupTrio extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var neighbours:int = 0;
  private var posts:Object = {};
  private var postCount:int = 0;
  private var duplicates:int = 0;
  private var finishing:Boolean = false;

  protected function get joiner():Boolean { return false; }

  public function RtmfpGroupTrio() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      // The member the others name registers once it is in the group, so
      // that their joins never come before its own.
      if (e.info.code == "NetGroup.Connect.Success" && !joiner) nc.call("register", null, "trio");
      if (e.info.code != "NetConnection.Connect.Success") return;
      if (joiner) lookup();
      else join(null);
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id != null) {
        join(id);
        return;
      }
      var t:Timer = new Timer(50, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { lookup(); });
      t.start();
    }), "trio");
  }

  private function join(first:String):void {
    var s:GroupSpecifier = new GroupSpecifier("trio");
    s.postingEnabled = true;
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect" && ++neighbours == 2) {
        trace("neighbours " + group.neighborCount);
        group.post({from: nc.nearID});
      } else if (info.code == "NetGroup.Posting.Notify") {
        if (posts[info.message.from]) duplicates++;
        else postCount++;
        posts[info.message.from] = true;
        if (postCount == 2 && !finishing) {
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
    if (first != null) group.addNeighbor(first);
  }
}
}
