package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// One of the five requesters of RtmfpGroupHolder's group: it wants the
// objects of its own range (from its peer ID) and ends when the holder
// says goodbye.
public class RtmfpGroupRequester extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var base:Number;
  private var objects:Object = {};
  private var objectCount:int = 0;
  private var wrong:int = 0;

  public function RtmfpGroupRequester() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") {
        base = parseInt(nc.nearID.substr(0, 6), 16) * RtmfpGroupHolder.RANGE;
        group = new NetGroup(nc, RtmfpGroupHolder.specifier());
        group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
      } else if (e.info.code == "NetGroup.Connect.Success") {
        group.addWantObjects(base, base + RtmfpGroupHolder.RANGE - 1);
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Replication.Request":
      group.denyRequestedObject(info.requestID); // it has nothing
      break;
    case "NetGroup.Replication.Fetch.Result":
      if (info.object != "object " + info.index) wrong++;
      if (objects[info.index] == undefined) objectCount++;
      objects[info.index] = true;
      break;
    case "NetGroup.Posting.Notify":
      if (info.message.kind == "bye") {
        trace("served " + (objectCount > 0) + ", wrong " + wrong + ", receive rate " +
              (group.info.objectReplicationReceiveBytesPerSecond > 0));
        trace("done");
      }
      break;
    }
  }
}
}
