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

// A holder of objects 0 to 3 that leaves its group right after it wrote
// the last one asked of it (RtmfpGroupLeaverB is the member that wants
// them). The link between them closes while the objects are still on the
// way, and they all arrive: none fails.
public class RtmfpGroupLeaver extends Sprite {
  protected function names():Array { return ["a", "b"]; }
  private static const SIZE:int = 12000;
  private var me:String;
  private var nc:NetConnection;
  private var group:NetGroup;
  private var otherId:String;
  private var answered:int = 0;
  private var results:int = 0;
  private var right:int = 0;
  private var failures:int = 0;
  private var finished:Boolean = false;

  public function RtmfpGroupLeaver() {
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
      var s:GroupSpecifier = new GroupSpecifier("leaver");
      s.objectReplicationEnabled = true;
      group = new NetGroup(nc, s.groupspecWithAuthorizations());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
    }), names()[1]);
  }

  private static function object(index:Number):String {
    var s:String = "object " + index + " ";
    while (s.length < SIZE) s += s;
    return s.substr(0, SIZE);
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      if (me == "a") group.addHaveObjects(0, 3);
      else group.addWantObjects(0, 3);
      break;
    case "NetGroup.Neighbor.Disconnect":
      // Whatever did not come by now has a while longer.
      if (me == "b") setTimeout(finish, 5000);
      break;
    case "NetGroup.Replication.Request":
      group.writeRequestedObject(info.requestID, object(info.index));
      if (++answered == 4) {
        group.close();
        trace("answered 4 and left");
        setTimeout(function():void { trace("done"); }, 3000);
      }
      break;
    case "NetGroup.Replication.Fetch.Failed":
      failures++;
      break;
    case "NetGroup.Replication.Fetch.Result":
      results++;
      if (info.object == object(info.index)) right++;
      if (results == 4) finish();
      break;
    }
  }

  private function finish():void {
    if (finished) return;
    finished = true;
    trace("objects " + results + ", right " + right + ", failed " + failures);
    trace("done");
  }
}
}
