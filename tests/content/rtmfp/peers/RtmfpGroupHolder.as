package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;
import tevix.utils.setTimeout;

// The one holder of a group's objects, with five requesters
// (RtmfpGroupRequester), each wanting more objects of a range of its own
// than it can get in the test's time (the holder knows whose request it
// answers by the index). The holder answers every request 100 ms after it
// came. It takes the requests of four neighbours at a time, and every
// round of 10 s lets in the one left out and leaves out another: over 24 s
// from the first request, the spans in which a requester's requests come
// never overlap by more than four, every requester is served, and one
// requester's requests stop for a round and come again.
public class RtmfpGroupHolder extends Sprite {
  public static const REQUESTERS:int = 5;
  public static const RANGE:Number = 1000000;
  private var nc:NetConnection;
  private var group:NetGroup;
  private var neighbours:int = 0;
  private var requests:Object = {}; // times of the requests, by requester
  private var firstRequest:Boolean = true;

  public function RtmfpGroupHolder() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") {
        group = new NetGroup(nc, RtmfpGroupHolder.specifier());
        group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
      } else if (e.info.code == "NetGroup.Connect.Success") {
        group.addHaveObjects(0, 16777216 * RANGE - 1);
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  public static function specifier():String {
    var spec:GroupSpecifier = new GroupSpecifier("holder");
    spec.postingEnabled = true;
    spec.objectReplicationEnabled = true;
    spec.serverChannelEnabled = true;
    return spec.groupspecWithAuthorizations();
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      if (++neighbours == REQUESTERS) trace("neighbours " + REQUESTERS);
      break;
    case "NetGroup.Replication.Request":
      if (firstRequest) {
        firstRequest = false;
        // Three rounds of 10 s and a margin: a loaded machine may start
        // the rounds late.
        setTimeout(finish, 34000);
      }
      var key:String = String(Math.floor(info.index / RANGE));
      if (requests[key] == undefined) requests[key] = [];
      requests[key].push(getTimer());
      var id:int = info.requestID, index:Number = info.index;
      setTimeout(function():void { group.writeRequestedObject(id, "object " + index); }, 100);
      break;
    }
  }

  private function finish():void {
    // The spans of each requester's requests, split where none came for a
    // second; the most that are open at one time.
    var edges:Array = [];
    var paused:Boolean = false, keys:int = 0;
    for (var key:String in requests) {
      keys++;
      var times:Array = requests[key];
      var first:int = times[0];
      for (var i:int = 1; i <= times.length; i++) {
        if (i == times.length || times[i] - times[i - 1] > 1000) {
          edges.push({at: first, step: 1}, {at: times[i - 1], step: -1});
          if (i < times.length) {
            if (times[i] - times[i - 1] >= 5000) paused = true;
            first = times[i];
          }
        }
      }
    }
    // A span ends before another begins at the same time.
    edges.sort(function(a:Object, b:Object):Number { return a.at != b.at ? a.at - b.at : a.step - b.step; });
    var open:int = 0, most:int = 0;
    for each (var edge:Object in edges) {
      open += edge.step;
      most = Math.max(most, open);
    }
    trace("requesters served " + keys);
    trace("most served at one time " + most);
    trace("one waited a round and was served again " + paused);
    // Objects go out, requests come in: the rates of those flows.
    trace("replication rates: send " + (group.info.objectReplicationSendBytesPerSecond > 0) + ", receive " +
          (group.info.objectReplicationReceiveBytesPerSecond > 0));
    group.post({kind: "bye"});
    // Posts are offered to one neighbour at a time and fetched a while
    // after they are announced: the links stay up until every requester
    // had it (each reads its rates from the link to this member).
    setTimeout(function():void { trace("done"); }, 3000);
  }
}
}
