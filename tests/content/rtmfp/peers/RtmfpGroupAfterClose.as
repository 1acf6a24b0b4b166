package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.utils.setTimeout;

// Groups once they are closed, and once their connection closed. A closed
// group has let go of its connection: what is asked of it throws
// ArgumentError 2126, but its info is all 0. Closing the connection closes
// its groups in the order they were made, and after that the groups are
// gone: what is asked of them does nothing (null, NaN, false), their info
// throws Error 2154 and what needs the connection throws 2126. A
// connection closed inside a status handler of one of its groups still
// tells that group's close.
public class RtmfpGroupAfterClose extends Sprite {
  private var nc:NetConnection;
  private var nc2:NetConnection;
  private var groups:Array = [];
  private var names:Array = ["joined", "null", "plain", "second", "bad", "third"];
  private var inner:NetGroup;
  private var own:String;
  private var waiting:int;

  public function RtmfpGroupAfterClose() {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, status);
    nc.connect("rtmfp:");
  }

  private function tryIt(what:String, f:Function):String {
    try {
      return what + " " + f();
    } catch (e:Error) {
      return what + " " + e.errorID;
    }
  }

  private function spec(name:String):String {
    var s:GroupSpecifier = new GroupSpecifier(name);
    s.routingEnabled = true;
    s.postingEnabled = true;
    s.objectReplicationEnabled = true;
    return s.groupspecWithAuthorizations();
  }

  private function status(e:NetStatusEvent):void {
    var which:int = groups.indexOf(e.info.group);
    trace("connection: " + e.info.code + (which >= 0 ? " (" + names[which] + ")" : ""));
    if (e.info.code == "NetConnection.Connect.Success") {
      own = nc.nearID;
      var texts:Array = [spec("after close"), null, "plain", spec("after close 2"), "G:zz", spec("after close 3")];
      waiting = 5;
      for each (var text:String in texts) {
        var g:NetGroup = new NetGroup(nc, text);
        g.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code != "NetGroup.LocalCoverage.Notify")
            trace("group " + names[groups.indexOf(e.target)] + ": " + e.info.code);
        });
        groups.push(g);
      }
    } else if (e.info.code.indexOf("NetGroup.Connect.") == 0 && e.info.code != "NetGroup.Connect.Closed" &&
               --waiting == 0) {
      // A connection is not closed from inside its own status handler.
      setTimeout(closed, 0);
    }
  }

  // What a group answers.
  private function ask(g:NetGroup):String {
    return [tryIt("strategy", function():* { return g.replicationStrategy; }),
            tryIt("post", function():* { return g.post("x"); }),
            tryIt("neighbours", function():* { return g.neighborCount; }),
            tryIt("members", function():* { return g.estimatedMemberCount; }),
            tryIt("mode", function():* { return g.receiveMode; }),
            tryIt("nearest", function():* { return g.sendToNearest("x", "00"); }),
            tryIt("all", function():* { return g.sendToAllNeighbors("x"); }),
            tryIt("neighbour", function():* { return g.addNeighbor(own); }),
            tryIt("have", function():* { g.addHaveObjects(0, 1); return "done"; }),
            tryIt("deny", function():* { g.denyRequestedObject(-1); g.writeRequestedObject(-2, "x"); return "done"; }),
            tryIt("info", function():* { return g.info.routingSendBytesPerSecond; }),
            tryIt("address", function():* { return g.convertPeerIDToGroupAddress(own).length; }),
            tryIt("coverage", function():* { return g.localCoverageFrom.length; })].join(", ");
  }

  private function closed():void {
    var joined:NetGroup = groups[0];
    trace("open: " + ask(joined));
    trace("never joined: " + ask(groups[2]));
    joined.close();
    trace("closed: " + ask(joined));
    joined.close();
    nc.close();
    trace("after the connection closed: " + ask(groups[3]));
    groups[3].close();
    inside();
  }

  // The connection closes inside the group's own status handler.
  private function inside():void {
    nc2 = new NetConnection();
    nc2.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("second connection: " + e.info.code + (inner != null && e.info.group == inner ? " (its group)" : ""));
      if (e.info.code == "NetConnection.Connect.Success") {
        inner = new NetGroup(nc2, spec("inside"));
        inner.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code != "NetGroup.SendTo.Notify") return;
          trace("its group: " + e.info.code);
          nc2.close();
          trace("closed the connection in the handler");
          setTimeout(function():void { trace("done"); }, 200);
        });
        inner.sendToNearest("to itself", inner.convertPeerIDToGroupAddress(nc2.nearID));
      }
    });
    nc2.connect("rtmfp:");
  }
}
}
