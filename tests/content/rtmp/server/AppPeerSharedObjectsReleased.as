package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.System;
import tevix.utils.Dictionary;
import tevix.utils.Timer;

// Remote shared objects that no script reaches are let go once they are not
// connected (never connected, or closed), and a later getRemote of the
// same name makes a new object; one still connected is kept by its
// connection and found again. Each is watched through a weakly keyed dictionary.
public class AppPeerSharedObjectsReleased extends Sprite {
  private var seen:Dictionary = new Dictionary(true);
  private var nc:NetConnection;
  private var tries:int = 0;

  public function AppPeerSharedObjectsReleased() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { connect(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") made();
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function watch(name:String, label:String):SharedObject {
    var so:SharedObject = SharedObject.getRemote(name, nc.uri, false);
    so.client = {label: label};
    seen[so] = label;
    return so;
  }

  private function made():void {
    watch("never", "never connected");
    watch("open", "connected").connect(nc);
    var closed:SharedObject = watch("closed", "closed");
    closed.addEventListener(SyncEvent.SYNC, function(e:SyncEvent):void {
      closed.removeEventListener(SyncEvent.SYNC, arguments.callee);
      closed.close();
      closed = null;
      trace("made");
      var t:Timer = new Timer(20);
      t.addEventListener(TimerEvent.TIMER, check);
      t.start();
    });
    closed.connect(nc);
  }

  private function left():Array {
    var names:Array = [];
    for (var k:Object in seen) names.push(seen[k]);
    names.sort();
    return names;
  }

  // Collections are asked for until only the connected one is left (or for
  // long enough that whatever is left stays).
  private function check(e:TimerEvent):void {
    System.gc();
    tries++;
    var names:Array = left();
    if (names.length > 1 && tries < 200) return;
    Timer(e.target).stop();
    trace("left: " + names.join(","));
    // A new object for a name whose object went; the connected one is
    // found again with its data.
    for each (var name:String in ["never", "closed", "open"]) {
      var so:SharedObject = SharedObject.getRemote(name, nc.uri, false);
      trace(name + " again: " + (so.client == so ? "a new object" : "the object " + so.client.label));
    }
    trace("done");
  }
}
}
