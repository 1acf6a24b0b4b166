// qel: --camera pattern
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Dictionary;
import tevix.utils.Timer;

// A script partner of a legacy member (tests/media/legacy_rtmfp_test) that
// keeps its connection's default encoding, AMF3: its posts, sends and
// replicated objects are AMF3, and so are the commands of its peer streams
// (their values behind marker 17). It registers as "partner", publishes the
// camera as "cam" for direct connections (greeting each subscriber), and
// joins the group "legacy". Once it has a neighbour it posts and sends to
// all neighbours objects, arrays, a date, strings and numbers (a vector and
// a dictionary too), and holds object 0, which it gives when asked. It
// plays "legacycam" from the peer registered as "legacy" until greeted, and
// reads the round trip of that peer stream. It ends when it was greeted,
// gave object 0 and its own subscriber left.
public class RtmfpLegacyAmf3Partner extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var group:NetGroup;
  private var sub:NetStream;
  private var posted:Boolean = false;
  private var served:Boolean = false;
  private var greeted:Boolean = false;
  private var subscriberLeft:Boolean = false;
  private var finished:Boolean = false;
  private var looking:Timer;

  public function RtmfpLegacyAmf3Partner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    trace("objectEncoding " + nc.objectEncoding);
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetConnection.Connect.Success") {
        trace("connected");
        publish();
        var spec:GroupSpecifier = new GroupSpecifier("legacy");
        spec.postingEnabled = true;
        spec.routingEnabled = true;
        spec.serverChannelEnabled = true;
        spec.multicastEnabled = true;
        spec.objectReplicationEnabled = true;
        group = new NetGroup(nc, spec.groupspecWithAuthorizations());
        group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
        lookForLegacy();
      } else if (code == "NetStream.Connect.Closed") {
        subscriberLeft = true;
        finish();
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function publish():void {
    ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
    ns.attachCamera(Camera.getCamera());
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start") {
        trace("a subscriber plays cam");
        var n:int = 0;
        var t:Timer = new Timer(100, 10);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ns.send("greet", "hello", ++n); });
        t.start();
      }
    });
    ns.publish("cam");
    nc.call("register", null, "partner");
  }

  private function values(kind:String):Object {
    var v:Vector.<int> = new Vector.<int>();
    v.push(1);
    v.push(-2);
    v.push(300000);
    var d:Dictionary = new Dictionary();
    d["key"] = "value";
    return {from: "script3", kind: kind, list: [1, "two", {deep: true}], when: new Date(86400000),
            text: "h\u00e9llo", n: 2.5, i: -7, big: 4294967296, vector: v, dictionary: d, nothing: null};
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      if (!posted) {
        posted = true;
        group.addHaveObjects(0, 0);
        trace("neighbour connected; post " + (group.post(values("post")) != null));
        trace("send " + group.sendToAllNeighbors(values("send")));
      }
      break;
    case "NetGroup.Replication.Request":
      if (info.index == 0 && !served) {
        served = true;
        group.writeRequestedObject(info.requestID, {index: 0, words: ["a", "b"], when: new Date(0)});
        trace("object 0 given");
        finish();
      }
      break;
    }
  }

  // The legacy member's peer ID once it registered it; then its camera.
  private function lookForLegacy():void {
    looking = new Timer(300);
    looking.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      nc.call("lookup", new Responder(function(id:*):void {
        if (sub != null || !(id is String) || String(id).length != 64) return;
        looking.stop();
        subscribe(String(id));
      }), "legacy");
    });
    looking.start();
  }

  private function subscribe(id:String):void {
    sub = new NetStream(nc, id);
    sub.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start") trace("plays legacycam: " + e.info.description);
    });
    sub.client = {greet: function(text:String):void {
      if (greeted) return;
      greeted = true;
      trace("legacy greets: " + text);
      trace("round trip measured " + (sub.info.SRTT > 0));
      sub.close();
      finish();
    }};
    sub.play("legacycam");
  }

  private function finish():void {
    if (finished || !greeted || !served || !subscriberLeft) return;
    finished = true;
    trace("done");
  }
}
}
