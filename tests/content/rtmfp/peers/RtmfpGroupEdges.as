package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.utils.setTimeout;

// Edges of the group class on a serverless connection: a group made with
// no specifier, a group whose join failed, and a group after its close.
// A group that never joined answers every question with its initial
// answer (an empty group address too); group address texts are read
// in either case and only up to their 64th digit; a closed group has
// let go of its connection.
public class RtmfpGroupEdges extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var nospec:NetGroup;
  private var plain:NetGroup;
  private var local:NetConnection;

  public function RtmfpGroupEdges() {
    local = new NetConnection();
    local.connect(null);
    tryIt("local connection, null specifier", function():void { new NetGroup(local, null); });
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, connectionStatus);
    nc.connect("rtmfp:");
  }

  private function tryIt(what:String, f:Function):void {
    try {
      var r:* = f();
      trace(what + ": " + r);
    } catch (e:Error) {
      trace(what + ": " + e.errorID + " " + e.message);
    }
  }

  private function name(g:Object):String {
    return g == null ? "" : g == group ? " (group)" : g == nospec ? " (no specifier)" : g == plain ? " (plain)" : " (other)";
  }

  private function connectionStatus(e:NetStatusEvent):void {
    trace("connection: " + e.info.code + " " + e.info.level + name(e.info.group));
    if (e.info.code == "NetConnection.Connect.Success") {
      trace("nearID " + nc.nearID.length + " farID \"" + nc.farID + "\" nearNonce \"" + nc.nearNonce +
            "\" farNonce \"" + nc.farNonce + "\" maxPeerConnections " + nc.maxPeerConnections);
      tryIt("null specifier", function():* { nospec = new NetGroup(nc, null); return "made"; });
      plain = new NetGroup(nc, "a plain name");
      var s:GroupSpecifier = new GroupSpecifier("edges");
      s.routingEnabled = true;
      s.postingEnabled = true;
      s.objectReplicationEnabled = true;
      group = new NetGroup(nc, s.groupspecWithAuthorizations());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
      setTimeout(probe, 300);
    }
  }

  private function probe():void {
    tryIt("no specifier: strategy", function():* { return nospec.replicationStrategy; });
    tryIt("no specifier: receiveMode", function():* { return nospec.receiveMode; });
    tryIt("no specifier: post", function():* { return nospec.post("x"); });
    tryIt("no specifier: neighbours", function():* { return nospec.neighborCount; });
    tryIt("no specifier: estimate", function():* { return nospec.estimatedMemberCount; });
    tryIt("no specifier: sendToAllNeighbors", function():* { return nospec.sendToAllNeighbors("x"); });
    tryIt("no specifier: sendToNearest", function():* { return nospec.sendToNearest("x", "00"); });
    tryIt("no specifier: coverage", function():* { return "\"" + nospec.localCoverageFrom + "\""; });
    tryIt("no specifier: address", function():* { return nospec.convertPeerIDToGroupAddress(nc.nearID).length; });
    tryIt("plain: strategy", function():* { return plain.replicationStrategy; });
    tryIt("plain: address", function():* { return plain.convertPeerIDToGroupAddress(nc.nearID).length; });
    tryIt("plain: addNeighbor", function():* { return plain.addNeighbor(nc.nearID); });
    tryIt("group: addHaveObjects(5, 2)", function():* { group.addHaveObjects(5, 2); return "ok"; });
    tryIt("group: addHaveObjects(0.5, 2.5)", function():* { group.addHaveObjects(0.5, 2.5); return "ok"; });
    tryIt("group: sendToNeighbor null mode", function():* { return group.sendToNeighbor("x", null); });
    tryIt("group: sendToNeighbor nextIncreasing", function():* { return group.sendToNeighbor("x", "nextIncreasing"); });
    tryIt("group: sendToNearest null address", function():* { return group.sendToNearest("x", null); });
    tryIt("group: sendToNearest bad address", function():* { return group.sendToNearest("x", "zz"); });
    tryIt("group: sendToNearest empty address", function():* { return group.sendToNearest("x", ""); });
    var own:String = group.convertPeerIDToGroupAddress(nc.nearID);
    tryIt("group: sendToNearest own address upper case", function():* { return group.sendToNearest("up", own.toUpperCase()); });
    tryIt("group: sendToNearest own address and junk after", function():* { return group.sendToNearest("long", own + "zz"); });
    tryIt("group: addMemberHint bad", function():* { return group.addMemberHint("zz"); });
    tryIt("group: addMemberHint good", function():* { return group.addMemberHint(nc.nearID.replace(/./, "0")); });
    tryIt("group: strategy set bogus", function():* { group.replicationStrategy = "bogus"; return group.replicationStrategy; });
    tryIt("group: info", function():* { return group.info.postingSendDataBytesPerSecond + " " + group.info.objectReplicationSendBytesPerSecond; });
    // Alone in nearest mode every address is this member's.
    group.receiveMode = "nearest";
    tryIt("group: nearest mode, sendToNearest 00", function():* { return group.sendToNearest("near", "00"); });
    setTimeout(closing, 300);
  }

  private function groupStatus(e:NetStatusEvent):void {
    if (e.info.code == "NetGroup.SendTo.Notify")
      trace("group: " + e.info.code + " " + e.info.message + " fromLocal " + e.info.fromLocal + " from itself " +
            (e.info.from == group.convertPeerIDToGroupAddress(nc.nearID)));
    else
      trace("group: " + e.info.code);
  }

  private function closing():void {
    group.close();
    tryIt("after close: address", function():* { return group.convertPeerIDToGroupAddress(nc.nearID); });
    tryIt("after close: coverage", function():* { return group.localCoverageFrom; });
    tryIt("after close: receiveMode", function():* { return group.receiveMode; });
    tryIt("after close: neighbours", function():* { return group.neighborCount; });
    tryIt("after close: addHaveObjects(-1, 1)", function():* { group.addHaveObjects(-1, 1); return "ok"; });
    tryIt("after close: close", function():* { group.close(); return "ok"; });
    tryIt("after close: info", function():* { return group.info.routingSendBytesPerSecond; });
    nospec.close();
    plain.close();
    setTimeout(function():void {
      nc.close();
      tryIt("connection closed: plain strategy", function():* { return plain.replicationStrategy; });
      trace("done");
    }, 200);
  }
}
}
