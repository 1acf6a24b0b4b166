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

// One of eight members of a group, every path between them through a relay
// that loses and reorders datagrams. Once linked to every other member (so
// that every member is linked to it and sees its posts, however late the
// others joined), it posts three short posts (sent whole) and three long
// ones (announced and fetched), 400 ms apart, each with the time it was
// posted; it ends once it has every other member's six, and traces the
// delivery time of each ("delay" lines, gathered by the test's runner).
// A member that is still not linked to all 20 s after its first link posts
// all the same (the posts then go through the others).
public class RtmfpGroupLossy extends Sprite {
  public static const MEMBERS:int = 8;
  public static const POSTS:int = 6;
  private static const PADDING:String =
    "................................................................................................................................................................................................................................";
  private var nc:NetConnection;
  private var group:NetGroup;
  private var started:Boolean = false;
  private var waiting:Boolean = false;
  private var seen:Object = {};
  private var count:int = 0;
  private var duplicates:int = 0;
  private var finished:Boolean = false;

  public function RtmfpGroupLossy() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  // Milliseconds of the wall clock, modulo 100000 (the players share it).
  private static function clock():int { return int(new Date().time % 100000); }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") join();
      else if (e.info.code == "NetGroup.Connect.Success") trace("joined");
      else if (e.info.code != "NetGroup.Connect.Success" && e.info.code.indexOf("NetGroup.") != 0)
        trace("connection: " + e.info.code);
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
    // However it goes, the run ends with what came.
    later(75000, finish);
  }

  private function join():void {
    var spec:GroupSpecifier = new GroupSpecifier("lossy");
    spec.postingEnabled = true;
    spec.serverChannelEnabled = true;
    group = new NetGroup(nc, spec.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    if (info.code == "NetGroup.Neighbor.Connect" && !started) {
      if (!waiting) {
        waiting = true;
        later(20000, startPosting);
      }
      if (group.neighborCount >= MEMBERS - 1) startPosting();
    } else if (info.code == "NetGroup.Posting.Notify") {
      // "member:index:time", then the padding of a long post.
      var parts:Array = String(info.message).split(":");
      var key:String = parts[0] + ":" + parts[1];
      if (seen[key]) { duplicates++; return; }
      seen[key] = true;
      count++;
      var delay:int = (clock() - int(parts[2]) + 100000) % 100000;
      trace("delay " + (parts.length > 3 ? "long" : "short") + " " + delay);
      if (count == (MEMBERS - 1) * POSTS) later(2000, finish);
    }
  }

  private function startPosting():void {
    if (started) return;
    started = true;
    post(0);
  }

  private function post(i:int):void {
    var text:String = nc.nearID.substr(0, 6) + ":" + i + ":" + clock();
    group.post(i < POSTS / 2 ? text : text + ":" + PADDING);
    if (i + 1 < POSTS) later(400, function():void { post(i + 1); });
  }

  private function finish():void {
    if (finished) return;
    finished = true;
    trace("posts from the others " + count + " of " + (MEMBERS - 1) * POSTS + ", duplicates " + duplicates);
    if (count < (MEMBERS - 1) * POSTS) {
      var from:Object = {};
      for (var key:String in seen) from[key.split(":")[0]] = int(from[key.split(":")[0]]) + 1;
      var counts:Array = [];
      for (var m:String in from) counts.push(from[m]);
      trace("missing: connected " + nc.connected + ", neighbours " + (group ? group.neighborCount : -1) +
            ", posts by member " + counts.sort().join(" "));
    }
    nc.close();
    trace("done");
  }
}
}
