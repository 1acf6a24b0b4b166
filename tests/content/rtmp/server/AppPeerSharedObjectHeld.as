package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A status event of a shared object is no answer to the changes sent: the
// peer answers the change of "a" with a status at once and with its success
// half a second later; the change of "b", made when the status arrives,
// waits for that success before it goes.
public class AppPeerSharedObjectHeld extends Sprite {
  private var nc:NetConnection;
  private var so:SharedObject;
  private var changedA:Boolean = false;

  public function AppPeerSharedObjectHeld() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { connect(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect(port:String):void {
    nc = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code != "NetConnection.Connect.Success") return;
      so = SharedObject.getRemote("held", nc.uri);
      so.addEventListener(SyncEvent.SYNC, synced);
      so.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        trace("object status " + e.info.code);
        so.setProperty("b", 2);
      });
      so.connect(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function synced(e:SyncEvent):void {
    for each (var c:Object in e.changeList) {
      if (c.name == "a" || c.name == "b") trace("sync " + c.name + " " + c.code);
      if (c.name == "b" && c.code == "success") {
        nc.call("soHeld", new Responder(function(text:String):void {
          trace("peer: " + text);
          nc.close();
          trace("done");
        }));
      }
    }
    if (!changedA) {
      changedA = true;
      so.send("statusFirst");
      so.setProperty("a", 1);
    }
  }
}
}
