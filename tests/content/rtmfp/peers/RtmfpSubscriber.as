package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Finds RtmfpPublisher's peer ID through the rendezvous server and plays its
// "cam" directly: data messages arrive, playing false stops; the second and
// third streams are refused by the publisher's onPeerConnect (and the
// second closed by it), the fourth by its maxPeerConnections.
public class RtmfpSubscriber extends Sprite {
  private var nc:NetConnection;
  private var farID:String;
  private var first:NetStream, second:NetStream, third:NetStream, fourth:NetStream;
  private var greets:int = 0;
  private var lastGreet:Number = 0;

  public function RtmfpSubscriber() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      trace("connection: " + code + (e.info.stream is NetStream ? " (" + which(e.info.stream) + ")" : ""));
      if (code == "NetConnection.Connect.Success") lookup();
      else if (code == "NetStream.Connect.Closed" && e.info.stream == second) third = play();
      else if (code == "NetStream.Connect.Closed" && e.info.stream == fourth) {
        first.close();
        third.close();
        later(300, function():void { nc.close(); });
      } else if (code == "NetConnection.Connect.Closed") {
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function which(s:NetStream):String {
    return s == first ? "first" : s == second ? "second" : s == third ? "third" : s == fourth ? "fourth" : "?";
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) { later(100, lookup); return; }
      farID = id;
      // A stream to a text that is no peer ID reaches nobody.
      var nobody:NetStream = new NetStream(nc, "not a peer id");
      nobody.play("cam");
      nobody.send("greet", "lost", 0, {n: 0});
      trace("a stream to a malformed peer ID: farID '" + nobody.farID + "'");
      first = play();
    }), "pub");
  }

  private function play():NetStream {
    var s:NetStream = new NetStream(nc, farID);
    var client:Object = {};
    // The publisher numbers its greetings and sends them until the play
    // stops; those lost on the way never come (they are partially
    // reliable), the rest come once each, in order.
    client.greet = function(text:String, n:Number, o:Object):void {
      if (greets >= 3) return;
      greets++;
      trace(which(s) + ": greet " + greets + " (" + text + ", in order " + (n > lastGreet) + ", numbers agree " +
            (o.n == n) + ")");
      lastGreet = n;
      if (greets == 3) {
        // The peer flows' round trip was measured; loss rates are shares.
        var info:Object = s.info;
        trace(which(s) + ": round trip measured " + (info.SRTT > 0) + ", loss rates shares " +
              (info.audioLossRate >= 0 && info.audioLossRate <= 1 && info.videoLossRate >= 0 &&
               info.videoLossRate <= 1));
        // Playing false stops; the publisher lets the stream go.
        s.play(false);
      }
    };
    client.onStatus = function(text:String):void { trace("reserved handler called: " + text); };
    s.client = client;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace(which(s) + ": " + e.info.code + " " + e.info.level + (e.info.description ? " (" + e.info.description + ")" : ""));
      if (e.info.code == "NetStream.Play.Start")
        trace("  farID is the publisher's: " + (s.farID == farID) + ", nonces: " + s.nearNonce.length + " " + s.farNonce.length);
      if (e.info.code == "NetStream.Play.Stop") second = play();
      if (e.info.code == "NetStream.Play.Failed" && s == third) fourth = play();
    });
    s.play("cam");
    return s;
  }
}
}
