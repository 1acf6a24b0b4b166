package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.net.NetConnection;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

// A remote shared object holding the number of properties of 1,000
// characters that "properties.txt" gives (1,000: 1 MB of data) stays
// connected while 48 frames play; the time they took is
// traced as "frames <ms>", then "done". The object looks for changes to its
// data once a frame; the frames run as fast as the player can go.
public class RemoteSharedObjectScan extends Sprite {
  public function RemoteSharedObjectScan() {
    var count:int = 0;
    var sizes:URLLoader = new URLLoader();
    sizes.addEventListener(Event.COMPLETE, function(e:Event):void {
      count = int(sizes.data);
      l.load(new URLRequest("rtmp-port.txt"));
    });
    sizes.load(new URLRequest("properties.txt"));
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var nc:NetConnection = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
        if (s.info.code != "NetConnection.Connect.Success") {
          trace("done");
          return;
        }
        var so:SharedObject = SharedObject.getRemote("scan", nc.uri);
        var first:Boolean = true;
        so.addEventListener(SyncEvent.SYNC, function(y:SyncEvent):void {
          if (!first) return;
          first = false;
          var chunk:String = "";
          for (var i:int = 0; i < 1000; i++) chunk += "x";
          for (i = 0; i < count; i++) so.data["p" + i] = chunk;
          // As fast as the player goes: a frame takes what its work takes.
          stage.frameRate = 1000;
          var frames:int = 0;
          var start:int = getTimer();
          addEventListener(Event.ENTER_FRAME, function(f:Event):void {
            if (++frames < 48) return;
            removeEventListener(Event.ENTER_FRAME, arguments.callee);
            trace("frames " + (getTimer() - start));
            trace("done");
          });
        });
        so.connect(nc);
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
  }
}
}
