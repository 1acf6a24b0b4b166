package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.utils.setTimeout;

// One member alone on a serverless connection: the constructor's errors,
// GroupSpecifier's texts, joins that fail, and what a group answers with
// no neighbour (routing to itself, receive modes, strategies, ranges).
// Groups whose join failed are told closed too: one by its close, the
// other by the connection's.
public class RtmfpGroupRules extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var quiet:NetGroup;
  private var failed:Array = [];
  private var own:String;

  public function RtmfpGroupRules() {
    tryIt("null connection", function():void { new NetGroup(null, "G:"); });
    tryIt("unconnected", function():void { new NetGroup(new NetConnection(), "G:"); });
    var local:NetConnection = new NetConnection();
    local.connect(null);
    tryIt("local connection", function():void { new NetGroup(local, "G:00"); });
    specifiers();
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, connectionStatus);
    nc.connect("rtmfp:");
  }

  private function tryIt(what:String, f:Function):void {
    try {
      f();
      trace(what + ": no error");
    } catch (e:Error) {
      trace(what + ": " + e.errorID + " " + e.message);
    }
  }

  private function specifiers():void {
    var s:GroupSpecifier = new GroupSpecifier("g");
    s.routingEnabled = true;
    s.postingEnabled = true;
    trace(s.groupspecWithoutAuthorizations());
    s.setPostingPassword("pw", "salt");
    s.addIPMulticastAddress("225.225.0.1:30303");
    trace(s.groupspecWithoutAuthorizations());
    trace(s.toString());
    trace(GroupSpecifier.encodeIPMulticastAddressSpec("[FF0E::1]", 30000));
    tryIt("multicast address without port", function():void { s.addIPMulticastAddress("225.1.1.1"); });
    var u:GroupSpecifier = new GroupSpecifier("g");
    u.makeUnique();
    trace("unique: " + u.toString().length + " " + (u.toString() != new GroupSpecifier("g").toString()));
  }

  private function connectionStatus(e:NetStatusEvent):void {
    var which:String = e.info.group == null ? "" : e.info.group == group ? " (the group)" :
                       e.info.group == quiet ? " (the quiet group)" :
                       failed.indexOf(e.info.group) >= 0 ? " (failed group " + failed.indexOf(e.info.group) + ")" :
                       " (another group)";
    trace("connection: " + e.info.code + " " + e.info.level + which);
    if (e.info.code == "NetConnection.Connect.Success") {
      own = nc.nearID;
      failed.push(new NetGroup(nc, "G:zz"));
      failed.push(new NetGroup(nc, "a plain name"));
      var s:GroupSpecifier = new GroupSpecifier("rules");
      s.routingEnabled = true;
      s.postingEnabled = true;
      s.objectReplicationEnabled = true;
      group = new NetGroup(nc, s.groupspecWithAuthorizations());
      group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
      var q:GroupSpecifier = new GroupSpecifier("quiet");
      quiet = new NetGroup(nc, q.toString());
    } else if (which == " (the quiet group)" && e.info.code == "NetGroup.Connect.Success") {
      alone();
    } else if (which == " (the group)" && e.info.code == "NetGroup.Connect.Closed") {
      // The closed group has let go of its connection; its info is all 0.
      tryIt("after close: strategy", function():void { group.replicationStrategy; });
      tryIt("after close: post", function():void { group.post("x"); });
      trace("after close: info " + group.info.routingReceiveBytesPerSecond + " " +
            group.info.objectReplicationReceiveBytesPerSecond);
      failed[0].close();
      failed[0].close();
      quiet.close();
      // A connection is not closed from inside its own status handler.
      setTimeout(function():void {
        nc.close();
        trace("done");
      }, 100);
    }
  }

  private function alone():void {
    var address:String = group.convertPeerIDToGroupAddress(own);
    trace("address " + address.length + ", bad peer ID: \"" + group.convertPeerIDToGroupAddress("zz") + "\"");
    trace("receiveMode " + group.receiveMode + ", coverage is the own address " +
          (group.localCoverageFrom == address && group.localCoverageTo == address));
    trace("neighbours " + group.neighborCount + ", estimated members " + group.estimatedMemberCount);
    trace("strategy " + group.replicationStrategy);
    group.replicationStrategy = "RarestFirst";
    trace("after RarestFirst " + group.replicationStrategy);
    group.replicationStrategy = "rarestFirst";
    trace("after rarestFirst " + group.replicationStrategy);
    trace("post id " + group.post({n: 1}).length + ", quiet post " + quiet.post({n: 1}));
    // The posts a group keeps are bounded (16 MiB in all): one that would
    // pass that is refused, a small one after it is not.
    var million:String = "0123456789";
    while (million.length < 1000000) million += million;
    million = million.substr(0, 999990);
    var taken:int = 0;
    var refused:String = "";
    for (var i:int = 0; i < 17; i++) {
      if (group.post("post " + (100 + i) + million) != null) taken++;
      else refused += " " + i;
    }
    trace("posts of a million bytes taken: " + taken + ", refused:" + refused + ", a small one after them: " +
          (group.post("small") != null));
    trace("to self " + group.sendToNearest("to myself", address));
    trace("to another address " + group.sendToNearest("elsewhere", "00"));
    trace("to the quiet group " + quiet.sendToNearest("x", address));
    trace("bogus mode " + group.sendToNeighbor("x", "sideways") + ", all neighbours " + group.sendToAllNeighbors("x"));
    tryIt("addHaveObjects(-1, 5)", function():void { group.addHaveObjects(-1, 5); });
    tryIt("addWantObjects(0, 2^53 + 2)", function():void { group.addWantObjects(0, 9007199254740994); });
    tryIt("addHaveObjects(0, 2^53)", function():void { group.addHaveObjects(0, 9007199254740992); });
    trace("addNeighbor bad " + group.addNeighbor("zz") + ", good " + group.addNeighbor(own.replace(/./, "0")));
    trace("info " + (group.info.routingSendBytesPerSecond >= 0));
    group.receiveMode = "sideways";
    trace("receiveMode after a bad one " + group.receiveMode);
    group.receiveMode = "nearest";
    trace("receiveMode " + group.receiveMode + ", coverage is the own address " +
          (group.localCoverageFrom == address));
  }

  private var coverageSeen:Boolean = false;
  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    if (info.code == "NetGroup.SendTo.Notify") {
      trace("group: " + info.code + " " + info.message + " fromLocal " + info.fromLocal + " from itself " +
            (info.from == group.convertPeerIDToGroupAddress(own)));
    } else if (info.code == "NetGroup.LocalCoverage.Notify") {
      if (coverageSeen) return;
      coverageSeen = true;
      trace("group: " + info.code);
      // Closing inside the handler waits until it returned.
      group.close();
      trace("closed inside the handler");
    } else {
      trace("group: " + info.code);
    }
  }
}
}
