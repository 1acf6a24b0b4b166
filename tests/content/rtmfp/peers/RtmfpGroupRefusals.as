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

// Object replication between two members whose holder refuses
// (RtmfpGroupRefusalsB is the other, which wants objects 0 to 9). The
// holder refuses every request for 5 seconds: after three refusals in a
// row its neighbour's requests stop coming (no storm of requests and
// failures) until an unchoke round (the first 1 s after the start, then
// every 10 s) lets them in again; then the holder writes them all.
public class RtmfpGroupRefusals extends Sprite {
  protected function names():Array { return ["a", "b"]; }
  private var me:String;
  private var nc:NetConnection;
  private var group:NetGroup;
  private var otherId:String;
  private var requests:int = 0;
  private var refusing:Boolean = true;
  private var results:int = 0;
  private var failures:int = 0;

  public function RtmfpGroupRefusals() {
    me = names()[0];
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success")
        nc.call("register", new Responder(function(r:*):void { lookup(); }), me);
      else if (e.info.code == "NetGroup.Connect.Success")
        group.addNeighbor(otherId);
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) {
        setTimeout(lookup, 50);
        return;
      }
      otherId = id;
      var s:GroupSpecifier = new GroupSpecifier("refusals");
      s.objectReplicationEnabled = true;
      s.postingEnabled = true;
      group = new NetGroup(nc, s.groupspecWithAuthorizations());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    }), names()[1]);
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      if (me == "a") group.addHaveObjects(0, 9);
      else group.addWantObjects(0, 9);
      break;
    case "NetGroup.Replication.Request":
      if (++requests == 1) {
        setTimeout(function():void {
          trace("requests while refusing for 5 seconds: a few " + (requests >= 3 && requests <= 12));
          refusing = false;
        }, 5000);
      }
      if (refusing) group.denyRequestedObject(info.requestID);
      else group.writeRequestedObject(info.requestID, "object " + info.index);
      break;
    case "NetGroup.Replication.Fetch.Failed":
      failures++;
      break;
    case "NetGroup.Replication.Fetch.Result":
      if (info.object != "object " + info.index) trace("wrong object " + info.index);
      if (++results == 10) {
        trace("objects 10, refused some first " + (failures >= 3));
        group.post("all");
      }
      break;
    case "NetGroup.Posting.Notify":
      if (info.message == "all") {
        trace("the other has them all");
        group.post("bye");
        setTimeout(function():void { trace("done"); }, 500);
      } else if (info.message == "bye") {
        trace("done");
      }
      break;
    }
  }
}
}
