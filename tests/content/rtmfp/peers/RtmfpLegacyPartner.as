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
import tevix.utils.Timer;

// The script-side partner of a legacy movie (tests/media/legacy_rtmfp_test):
// registers its peer ID under "partner", publishes the camera as "cam" for
// direct connections with a greeting data message to each subscriber, and
// joins the group "legacy" that the server's channel introduces. Once it has
// a neighbour it posts {from: "script"} and publishes the multicast stream
// "live" in the group, a "tick" data message every 100 ms; the legacy
// member's post it answers
// with a send to all neighbours holding the messageID it computed. Asked
// to ("play me"), it plays "legacycam" from the legacy member's peer ID
// (registered as "legacy") until it is greeted, and the legacy member's
// multicast stream "legacylive" in the group until a "tock" comes. It ends when it heard the
// legacy member's post and send, was greeted, and its subscriber left.
// Values are AMF0, as legacy content speaks them.
public class RtmfpLegacyPartner extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var group:NetGroup;
  private var groupspec:String;
  private var multicast:NetStream;
  private var posted:Boolean = false;
  private var heardPost:Boolean = false;
  private var heardSend:Boolean = false;
  private var subscriberLeft:Boolean = false;
  private var finished:Boolean = false;
  private var greeted:Boolean = false;
  private var tocked:Boolean = false;
  private var legacyCast:NetStream;
  private var sub:NetStream;

  public function RtmfpLegacyPartner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.objectEncoding = 0;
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
        groupspec = spec.groupspecWithAuthorizations();
        group = new NetGroup(nc, groupspec);
        group.addEventListener(NetStatusEvent.NET_STATUS, groupStatus);
      } else if (code == "NetGroup.Connect.Success") {
        trace("joined");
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
        // The greeting a few times: the first may come before the player
        // takes data.
        var n:int = 0;
        var t:Timer = new Timer(100, 10);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ns.send("greet", "hello", ++n); });
        t.start();
      }
    });
    ns.publish("cam");
    nc.call("register", null, "partner");
  }

  private function groupStatus(e:NetStatusEvent):void {
    var info:Object = e.info;
    switch (info.code) {
    case "NetGroup.Neighbor.Connect":
      if (!posted) {
        posted = true;
        trace("neighbour connected; post " + (group.post({from: "script"}) != null));
        multicast = new NetStream(nc, groupspec);
        multicast.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          if (e.info.code == "NetStream.Publish.Start") trace("multicast published");
        });
        multicast.publish("live");
        var ticks:int = 0;
        var ticker:Timer = new Timer(100);
        ticker.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { multicast.send("tick", ++ticks); });
        ticker.start();
      }
      break;
    case "NetGroup.Posting.Notify":
      if (info.message.from == "legacy" && !heardPost) {
        heardPost = true;
        trace("post from legacy: " + info.message.text);
        trace("answer " + group.sendToAllNeighbors({ack: info.messageID}));
        finish();
      }
      break;
    case "NetGroup.SendTo.Notify":
      if (info.message.from == "legacy" && info.message.text == "play me") {
        subscribe();
      } else if (info.message.from == "legacy" && !heardSend) {
        heardSend = true;
        trace("send from legacy: " + info.message.text + ", fromLocal " + info.fromLocal);
        finish();
      }
      break;
    }
  }

  private function subscribe():void {
    nc.call("lookup", new Responder(function(id:*):void {
      sub = new NetStream(nc, String(id));
      sub.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetStream.Play.Start") trace("plays legacycam: " + e.info.description);
      });
      sub.client = {greet: function(text:String):void {
        if (greeted) return;
        greeted = true;
        trace("legacy greets: " + text);
        sub.close();
        finish();
      }};
      sub.play("legacycam");
    }), "legacy");
    legacyCast = new NetStream(nc, groupspec);
    legacyCast.client = {tock: function(n:int):void {
      if (tocked) return;
      tocked = true;
      trace("the legacy multicast stream tocks");
      legacyCast.close();
      finish();
    }};
    legacyCast.play("legacylive");
  }

  private function finish():void {
    if (finished || !heardPost || !heardSend || !subscriberLeft || !greeted || !tocked) return;
    finished = true;
    trace("done");
  }
}
}
