package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Publishes "cam" for direct connections and registers its peer ID with the
// rendezvous server under "pub"; RtmfpSubscriber plays it by that ID. The
// publisher takes the first subscriber and refuses the others in
// onPeerConnect; it closes the second one's stream, which then no longer
// counts; at two peer streams (maxPeerConnections) the fourth is refused
// before any stream is made. Its subscriber sends with the publisher's
// reliability where it set none of its own. The greetings go out partially
// reliable (data may be lost rather than late), so they are sent again and
// again, numbered, until the subscriber stops playing: through a lossy path
// some never arrive.
public class RtmfpPublisher extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var asked:int = 0;
  private var closed:int = 0;
  private var greeter:Timer;

  public function RtmfpPublisher() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.maxPeerConnections = 2;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      trace("connection: " + code + (e.info.stream is NetStream ? " (a stream)" : ""));
      if (code == "NetConnection.Connect.Success") publish();
      else if (code == "NetStream.Connect.Success") {
        var s:NetStream = e.info.stream;
        trace("  the peer stream's farID is the subscriber's: " + /^[0-9a-f]{64}$/.test(s.farID) +
              ", unconnected streams " + nc.unconnectedPeerStreams.length);
      } else if (code == "NetStream.Connect.Closed") {
        closed++;
        trace("  peer streams " + ns.peerStreams.length + ", unconnected " + nc.unconnectedPeerStreams.length);
        if (closed == 2) {
          var t:Timer = new Timer(50, 1);
          t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { nc.close(); });
          t.start();
        }
      } else if (code == "NetConnection.Connect.Closed") {
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private static function reliability(s:NetStream):String {
    return "audio " + s.audioReliable + ", video " + s.videoReliable + ", data " + s.dataReliable;
  }

  private function publish():void {
    ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
    var client:Object = {};
    client.onPeerConnect = function(subscriber:NetStream):Boolean {
      asked++;
      trace("onPeerConnect " + asked + ": " + (asked == 1 ? "yes" : "no"));
      // Data that may be lost rather than late.
      subscriber.dataReliable = false;
      if (asked == 2) {
        // The refused stream is closed here: it counts no more.
        var t:Timer = new Timer(50, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
          subscriber.close();
          trace("  closed the refused stream: unconnected " + nc.unconnectedPeerStreams.length);
        });
        t.start();
      }
      return asked == 1;
    };
    ns.client = client;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("stream: " + e.info.code + " (" + e.info.description + ")");
      if (e.info.code == "NetStream.Play.Start") {
        trace("  peer streams " + ns.peerStreams.length + ", unconnected " + nc.unconnectedPeerStreams.length);
        // The subscriber sends with the publisher's reliability, save the
        // data's, which onPeerConnect set on it.
        var sub:NetStream = ns.peerStreams[0];
        trace("  the subscriber's reliability: " + reliability(sub));
        ns.videoReliable = true;
        ns.dataReliable = true;
        trace("  after the publisher's video and data: " + reliability(sub));
        var sent:int = 0;
        greeter = new Timer(100);
        greeter.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
          sent++;
          ns.send("greet", "hello", sent, {n: sent});
        });
        greeter.start();
        ns.send("onStatus", "reserved: never called");
      } else if (e.info.code == "NetStream.Play.Stop") {
        greeter.stop();
      }
    });
    ns.audioReliable = false;
    ns.videoReliable = false;
    ns.publish("cam");
    nc.call("register", null, "pub");
  }
}
}
