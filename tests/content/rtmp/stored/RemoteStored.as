package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.net.NetConnection;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A remote shared object whose persistence is a local path is kept on the
// device in a ".sor" file: flush writes it with each property's
// synchronisation state (0 agreed with the server, 1 changed here and not
// yet confirmed), and the next run finds the data there before it connects.
// The second run clears the object, which deletes the file. Objects without
// a local path are not kept (flush: 2130); a path that does not lead the
// movie's own is refused (2134); asking for the same server object without
// the device gives it with "SharedObject.BadPersistence".
public class RemoteStored extends Sprite {
  private var nc:NetConnection;
  private var so:SharedObject;
  private var firstRun:Boolean;

  public function RemoteStored() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function attempt(what:String, f:Function):void {
    try {
      f();
      trace(what + ": ok");
    } catch (e:Error) {
      trace(what + ": " + e.errorID);
    }
  }

  private static function listed(data:Object):String {
    var keys:Array = [];
    for (var k:String in data) keys.push(k + "=" + data[k]);
    keys.sort();
    return "[" + keys.join(", ") + "]";
  }

  private function start(port:String):void {
    SharedObject.defaultObjectEncoding = 0; // the file's reader reads AMF0 values
    var uri:String = "rtmp://127.0.0.1:" + port + "/app/room";
    attempt("getRemote under a path that does not lead the movie's",
            function():void { SharedObject.getRemote("kept", uri, "/no/such/folder"); });
    var unkept:SharedObject = SharedObject.getRemote("unkept", uri, true);
    attempt("flush of an object kept only by the server", function():void { unkept.flush(); });
    so = SharedObject.getRemote("kept", uri, "/");
    so.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("shared object: " + e.info.code + " " + e.info.level);
    });
    trace("same object again: " + (so == SharedObject.getRemote("KEPT", uri, "/")));
    trace("without the device, the same object: " + (so == SharedObject.getRemote("kept", uri, true)));
    firstRun = so.data.greeting == undefined;
    trace((firstRun ? "first" : "second") + " run, data before connecting " + listed(so.data));
    nc = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") so.connect(nc);
    });
    var syncs:int = 0;
    so.addEventListener(SyncEvent.SYNC, function(e:SyncEvent):void {
      var codes:Array = [];
      for each (var c:Object in e.changeList) codes.push(c.code + (c.name ? " " + c.name : ""));
      codes.sort();
      trace("sync: " + codes.join(", "));
      syncs++;
      if (firstRun && syncs == 1) {
        so.data.mine = 5; // sent at the next frame, confirmed by the server
      } else if (firstRun && syncs == 2) {
        so.data.late = "unsent"; // flushed before it goes out
        trace("flush: " + so.flush());
        trace("data " + listed(so.data));
        nc.close();
        trace("done");
      } else if (!firstRun) {
        so.clear();
        trace("cleared, data " + listed(so.data));
        nc.close();
        trace("done");
      }
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app/room");
  }
}
}
