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

// Publishes for direct connections only after RtmfpLateSubscriber asked for
// the name: the waiting peer stream is offered then. Unpublishing tells the
// subscriber and leaves it waiting; publishing the name again serves it
// again (with the sample access set meanwhile); publishing another name
// unpublishes the first.
public class RtmfpLatePublisher extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var asked:int = 0;

  public function RtmfpLatePublisher() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function counts(what:String):void {
    trace("  " + what + ": peer streams " + ns.peerStreams.length + ", unconnected " + nc.unconnectedPeerStreams.length);
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      trace("connection: " + code);
      if (code == "NetConnection.Connect.Success") {
        ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
        ns.client = {onPeerConnect: function(s:NetStream):Boolean {
          asked++;
          trace("onPeerConnect " + asked);
          s.client = {hi: hi};
          if (asked == 1) {
            // The stream of a subscribing peer does not publish.
            s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
              trace("  the subscriber's stream: " + e.info.code + " " + e.info.level);
            });
            s.publish("mine");
          }
          return true;
        }};
        ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          trace("stream: " + e.info.code + " (" + e.info.description + ")");
        });
        try { ns.audioSampleAccess = true; } catch (x:Error) { trace("sample access before publishing: " + x.errorID); }
        nc.call("register", null, "late");
      } else if (code == "NetStream.Connect.Success") {
        // The subscriber's play has come: then the name is published.
        later(1000, function():void {
          counts("before publishing");
          ns.publish("late");
          counts("published");
          // Told to the subscribers that start playing from now on.
          ns.audioSampleAccess = true;
          trace("  sample access " + ns.audioSampleAccess + " " + ns.videoSampleAccess);
          ns.send("greet", "one");
        });
      } else if (code == "NetConnection.Connect.Closed") {
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function hi(text:String):void {
    trace("hi " + text);
    if (text == "one") {
      ns.publish(null);
      counts("unpublished");
      ns.publish("late");
      counts("published again");
      ns.send("greet", "two");
    } else {
      ns.publish("other");
      counts("another name");
      later(300, function():void { nc.close(); });
    }
  }
}
}
