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
import tevix.utils.Timer;

// One of four members of a serverless group that find each other by IP
// multicast announcements (kept on loopback by the test). Each ends with
// three neighbours and the three others' posts, once each. The member
// whose peer ID sorts lowest has objects 0 to 99 and the others want them:
// each ends with all of them, once each, and says so in a post. The group's
// name holds the test run's server port, so that runs of the test at the
// same time on one machine (which share the multicast address) do not
// hear each other's members.
public class RtmfpGroupMulticast extends Sprite {
  private var nc:NetConnection;
  private var group:NetGroup;
  private var neighbours:Object = {};
  private var neighbourCount:int = 0;
  private var posts:Object = {};
  private var postCount:int = 0;
  private var duplicates:int = 0;
  private var seeder:Boolean = false;
  private var objects:Object = {};
  private var objectCount:int = 0;
  private var wrongObjects:int = 0;
  private var completes:int = 0;
  private var finishing:Boolean = false;
  private var run:String;

  public function RtmfpGroupMulticast() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      run = String(l.data);
      connect();
    });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function connect():void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") join();
    });
    nc.connect("rtmfp:");
  }

  private function join():void {
    var s:GroupSpecifier = new GroupSpecifier("multicast members " + run);
    s.postingEnabled = true;
    s.objectReplicationEnabled = true;
    s.ipMulticastMemberUpdatesEnabled = true;
    s.addIPMulticastAddress("239.254.52.1:30052");
    group = new NetGroup(nc, s.groupspecWithAuthorizations());
    group.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      if (info.code == "NetGroup.Neighbor.Connect" && !neighbours[info.peerID]) {
        neighbours[info.peerID] = true;
        if (++neighbourCount < 3) return;
        trace("neighbours " + neighbourCount);
        seeder = true;
        for (var p:String in neighbours) if (p < nc.nearID) seeder = false;
        if (seeder) {
          for (var i:int = 0; i < 100; i++) objects[i] = "object " + i;
          objectCount = 100;
          group.addHaveObjects(0, 99);
        } else {
          group.addWantObjects(0, 99);
        }
        group.post({kind: "hello", from: nc.nearID});
      } else if (info.code == "NetGroup.Posting.Notify") {
        var key:String = info.message.kind + " " + info.message.from;
        if (posts[key]) duplicates++;
        else if (info.message.kind == "hello") postCount++;
        else completes++;
        posts[key] = true;
        check();
      } else if (info.code == "NetGroup.Replication.Request") {
        if (objects[info.index] == undefined) group.denyRequestedObject(info.requestID);
        else group.writeRequestedObject(info.requestID, objects[info.index]);
      } else if (info.code == "NetGroup.Replication.Fetch.Result") {
        if (info.object != "object " + info.index) wrongObjects++;
        if (objects[info.index] != undefined) duplicates++;
        else objectCount++;
        objects[info.index] = info.object;
        group.addHaveObjects(info.index, info.index);
        if (objectCount == 100) group.post({kind: "complete", from: nc.nearID});
        check();
      }
    });
  }

  // Done once the others' greetings came, every object is here and each
  // other member that wanted them has them all (so that none still fetches
  // from this one).
  private function check():void {
    if (finishing || postCount < 3 || objectCount < 100 || completes < (seeder ? 3 : 2)) return;
    finishing = true;
    var t:Timer = new Timer(1500, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      trace("posts " + postCount + ", duplicates " + duplicates);
      trace("objects " + objectCount + ", wrong " + wrongObjects);
      trace("done");
    });
    t.start();
  }
}
}
