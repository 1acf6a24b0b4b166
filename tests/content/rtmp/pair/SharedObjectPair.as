package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.net.NetConnection;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Two players at once (roles A and B from "role.txt") use one remote shared
// object through the application peer: each sets a property of its own and
// one it deletes once the server confirmed it and it saw the other's, and reports what its sync events
// told it of the other player's changes. Lines are traced sorted at the end:
// which player comes first is up to the machine.
public class SharedObjectPair extends Sprite {
  private var role:String;
  private var other:String;
  private var so:SharedObject;
  private var seen:Array = [];
  private var sawOther:Boolean = false;
  private var sawOtherGone:Boolean = false;
  private var confirmed:Boolean = false;
  private var goneKnown:Boolean = false;
  private var goneDeleted:Boolean = false;
  private var goneDeleteConfirmed:Boolean = false;
  private var finished:Boolean = false;

  public function SharedObjectPair() {
    read("role.txt", function(r:String):void {
      role = r.replace(/\s+/g, "");
      other = role == "A" ? "B" : "A";
      read("rtmp-port.txt", connect);
    });
  }

  private static function read(file:String, then:Function):void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { then(String(l.data)); });
    l.load(new URLRequest(file));
  }

  private function connect(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      so = SharedObject.getRemote("pair", nc.uri, false);
      so.addEventListener(SyncEvent.SYNC, synced);
      so.connect(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function note(line:String):void {
    if (seen.indexOf(line) < 0) seen.push(line);
  }

  private function synced(e:SyncEvent):void {
    var mine:String = "from" + role;
    var theirs:String = "from" + other;
    if (so.data[mine] == undefined) {
      so.data[mine] = "set by " + role;
      so.data[mine + "Gone"] = "soon deleted";
    }
    for each (var entry:Object in e.changeList) {
      if (entry.name == theirs && entry.code == "change") {
        note("change " + entry.name + " = " + so.data[entry.name]);
        sawOther = true;
      } else if (entry.name == theirs + "Gone" && entry.code == "delete") {
        note("delete " + entry.name + ", now " + so.data[entry.name] + " " + (entry.name in so.data));
        sawOtherGone = true;
      } else if (entry.name == mine && entry.code == "success") {
        note("success " + entry.name);
        confirmed = true;
      } else if (entry.name == mine + "Gone" && entry.code == "success") {
        if (goneDeleted) goneDeleteConfirmed = true;
        goneKnown = true;
      }
    }
    // Deleted only once the server has it and the other player is there
    // to hear of it (a property set and deleted before it was sent never
    // reaches the server).
    if (sawOther && goneKnown && !goneDeleted) {
      goneDeleted = true;
      delete so.data[mine + "Gone"];
    }
    // The end waits for the server to confirm this player's own deletion
    // too: a run that ended with it still queued would leave the other
    // player waiting for it.
    if (sawOther && sawOtherGone && confirmed && goneDeleteConfirmed && !finished) {
      finished = true;
      seen.sort();
      for each (var line:String in seen) trace(line);
      trace("done");
    }
  }
}
}
