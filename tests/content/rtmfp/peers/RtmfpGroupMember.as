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
import tevix.utils.ByteArray;
import tevix.utils.Timer;

// One of four members of a group that finds its members through the
// server's channel (RtmfpGroupSeeder is the fourth). Once it has its three
// neighbours it posts a greeting and routes one message to each neighbour,
// and wants objects 0 to 99, which it serves on as it gets them. When it
// has every object it posts "complete"; it ends once it heard every
// other member's greeting and direct message and the other members'
// "complete", and counts what came more than once.
public class RtmfpGroupMember extends Sprite {
  public static const MEMBERS:int = 4;
  protected var seeder:Boolean = false;
  protected var nc:NetConnection;
  protected var group:NetGroup;
  private var neighbours:Object = {};
  private var neighbourCount:int = 0;
  private var started:Boolean = false;
  private var hellos:Object = {};
  private var helloCount:int = 0;
  private var completes:Object = {};
  private var completeCount:int = 0;
  private var directs:int = 0;
  private var directsKnown:Boolean = true;
  private var duplicates:int = 0;
  private var objects:Object = {};
  private var objectCount:int = 0;
  private var wrongObjects:int = 0;
  private var idsMatch:Boolean = true;
  private var finishing:Boolean = false;

  public function RtmfpGroupMember() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code + (e.info.group == group && group != null ? " (the group)" : ""));
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function join():void {
    var spec:GroupSpecifier = new GroupSpecifier("members");
    spec.postingEnabled = true;
    spec.routingEnabled = true;
    spec.objectReplicationEnabled = true;
    spec.serverChannelEnabled = true;
    group = new NetGroup(nc, spec.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      // Counted while connected: the greetings wait for every neighbour.
      if (neighbours[info.peerID] == undefined) {
        neighbours[info.peerID] = info.neighbor;
        if (group.convertPeerIDToGroupAddress(info.peerID) != info.neighbor) trace("neighbour address differs");
        if (++neighbourCount == MEMBERS - 1) allThere();
      }
      break;
    case "NetGroup.Neighbor.Disconnect":
      if (neighbours[info.peerID] != undefined && !started) {
        delete neighbours[info.peerID];
        neighbourCount--;
      }
      break;
    case "NetGroup.Posting.Notify":
      var bytes:ByteArray = new ByteArray();
      bytes.objectEncoding = nc.objectEncoding;
      bytes.writeObject(info.message);
      if (info.messageID.length != 64) idsMatch = false;
      var key:String = info.message.from;
      if (info.message.kind == "hello") {
        if (hellos[key]) duplicates++;
        else helloCount++;
        hellos[key] = true;
      } else if (info.message.kind == "complete") {
        if (completes[key]) duplicates++;
        else completeCount++;
        completes[key] = true;
      }
      check();
      break;
    case "NetGroup.SendTo.Notify":
      directs++;
      if (info.fromLocal) directsKnown = false;
      var known:Boolean = false;
      for (var p:String in neighbours) if (neighbours[p] == info.from) known = true;
      if (!known) directsKnown = false;
      check();
      break;
    case "NetGroup.Replication.Request":
      if (objects[info.index] == undefined && !seeder) group.denyRequestedObject(info.requestID);
      else group.writeRequestedObject(info.requestID, "object " + info.index);
      break;
    case "NetGroup.Replication.Fetch.Result":
      if (info.object != "object " + info.index) wrongObjects++;
      if (objects[info.index] != undefined) duplicates++;
      else objectCount++;
      objects[info.index] = info.object;
      group.addHaveObjects(info.index, info.index);
      if (objectCount == 100) group.post({kind: "complete", from: nc.nearID});
      check();
      break;
    }
  }

  private function allThere():void {
    if (started) return;
    started = true;
    trace("neighbours " + group.neighborCount + ", estimated members " + group.estimatedMemberCount);
    var id:String = group.post({kind: "hello", from: nc.nearID});
    var b:ByteArray = new ByteArray();
    b.objectEncoding = nc.objectEncoding;
    b.writeObject({kind: "hello", from: nc.nearID});
    trace("post id is the digest: " + (id != null && id.length == 64));
    for (var p:String in neighbours) {
      var r:String = group.sendToNearest({kind: "direct"}, neighbours[p]);
      if (r != "sent") trace("sendToNearest: " + r);
    }
    if (seeder) group.addHaveObjects(0, 99);
    else group.addWantObjects(0, 99);
  }

  private function check():void {
    var completesWanted:int = seeder ? MEMBERS - 1 : MEMBERS - 2;
    if (finishing || helloCount < MEMBERS - 1 || directs < MEMBERS - 1 || completeCount < completesWanted) return;
    if (!seeder && objectCount < 100) return;
    finishing = true;
    // A while longer, for anything that would come twice.
    var t:Timer = new Timer(1500, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      trace("greetings " + helloCount + ", direct messages " + directs + " from neighbours " + directsKnown +
            ", complete " + completeCount);
      if (!seeder) trace("objects " + objectCount + ", wrong " + wrongObjects);
      trace("duplicates " + duplicates + ", message IDs " + idsMatch);
      trace("done");
    });
    t.start();
  }
}
}
