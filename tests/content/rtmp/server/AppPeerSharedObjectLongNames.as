package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.net.NetConnection;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Names too long for a shared-object message (which gives each name a
// 16-bit length) against the application peer:
// - a remote object named by 65,536 characters is refused when it is made
//   (Error 2134), kept on the device or not; before, one not kept was made
//   and its connect threw RangeError 2006;
// - a property named by 65,536 characters stays on this side, and the
//   object's other changes still reach the server: before, the update
//   threw part-way and the change made with it never went out.
public class AppPeerSharedObjectLongNames extends Sprite {
  public function AppPeerSharedObjectLongNames() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { run("rtmp://127.0.0.1:" + String(l.data) + "/app"); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function run(uri:String):void {
    var huge:String = "";
    while (huge.length < 65536)
      huge += "hhhhhhhhhh";
    huge = huge.substr(0, 65536);
    for each (var c:Array in [["not kept", false], ["kept", "/"]]) {
      try {
        SharedObject.getRemote(huge, uri, c[1]);
        trace("65,536-character object " + c[0] + ": made");
      } catch (e:Error) {
        trace("65,536-character object " + c[0] + ": " + e.errorID);
      }
    }
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Closed") trace("done");
      if (e.info.code != "NetConnection.Connect.Success") return;
      var so:SharedObject = SharedObject.getRemote("longNames", uri, false);
      var set:Boolean = false;
      so.addEventListener(SyncEvent.SYNC, function(s:SyncEvent):void {
        for each (var change:Object in s.changeList)
          if (change.name == "ok") {
            trace("the server has ok = " + so.data.ok + " (" + change.code + ")");
            nc.close();
            return;
          }
        if (set) return;
        set = true;
        so.setProperty(huge, 1);
        so.setProperty("ok", 2);
        trace("set: the long name kept here " + (so.data[huge] == 1));
      });
      so.connect(nc);
    });
    nc.connect(uri);
  }
}
}
