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

// Two members of a group introduced by the server: this one has objects 0
// to 9 and answers every request; RtmfpGroupWantsB says it has object 5,
// then wants 0 to 9 (so 5 is no longer had but wanted), and gets all ten;
// then it has 0 to 9 and wants 3 again, and gets 3 once more. This member
// traces the indices asked of it, in order of index.
public class RtmfpGroupWants extends Sprite {
  protected var nc:NetConnection;
  protected var group:NetGroup;
  private var asked:Array = [];

  public function RtmfpGroupWants() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetConnection.Connect.Success") join();
      else if (c == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("wants");
    s.objectReplicationEnabled = true;
    s.postingEnabled = true;
    s.serverChannelEnabled = true;
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void { status(e.info); });
  }

  protected function status(info:Object):void {
    if (info.code == "NetGroup.Neighbor.Connect") {
      group.addHaveObjects(0, 9);
    } else if (info.code == "NetGroup.Replication.Request") {
      asked.push(info.index);
      group.writeRequestedObject(info.requestID, "object " + info.index);
    } else if (info.code == "NetGroup.Posting.Notify" && info.message == "finished") {
      asked.sort(Array.NUMERIC);
      trace("asked for " + asked.join(" "));
      nc.close();
    }
  }
}
}
