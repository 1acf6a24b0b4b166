package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.setTimeout;

// Two members of a group without a server channel: this one registers its
// peer ID with the server; RtmfpGroupHintB learns it and gives it to its
// group as a member hint. A hint opens no link by itself: the link comes
// when the group's topology first looks at the members it knows, 15 s
// after the join. Then the second member posts to the first, and fills its
// table of members with hints.
public class RtmfpGroupHint extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var joinedAt:Number;

  protected function get joiner():Boolean { return false; }

  private var firstHint:String;

  // A group keeps at most 1,024 members: once the table is full a new
  // hint is not taken; one it holds already still is.
  private function fillHints():void {
    var taken:int = 0;
    for (var i:int = 0; i < 1100; i++) {
      var id:String = i.toString(16);
      while (id.length < 62) id = "0" + id;
      if (!group.addMemberHint("ab" + id)) break;
      taken++;
    }
    trace("hints taken: " + taken + ", a known one after that: " + group.addMemberHint(firstHint));
  }

  public function RtmfpGroupHint() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetGroup.Connect.Success" && !joiner) nc.call("register", null, "hinted");
      if (e.info.code != "NetConnection.Connect.Success") return;
      if (joiner) lookup();
      else join(null);
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id != null) join(id);
      else setTimeout(lookup, 50);
    }), "hinted");
  }

  private function join(hinted:String):void {
    var s:GroupSpecifier = new GroupSpecifier("hint");
    s.postingEnabled = true;
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    joinedAt = new Date().getTime();
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect") {
        if (joiner) {
          trace("linked after the topology's first look: " + (new Date().getTime() - joinedAt >= 14000));
          group.post({from: "joiner"});
          setTimeout(function():void {
            fillHints();
            trace("done");
          }, 2000);
        } else {
          trace("linked");
        }
      } else if (info.code == "NetGroup.Posting.Notify") {
        trace("post from the " + info.message.from);
        setTimeout(function():void { trace("done"); }, 500);
      }
    });
    if (hinted == null) return;
    firstHint = hinted;
    trace("hint taken: " + group.addMemberHint(hinted));
    setTimeout(function():void { trace("neighbours after 10 s: " + group.neighborCount); }, 10000);
  }
}
}
