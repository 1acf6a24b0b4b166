// qel: --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Microphone;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Publishes the tone microphone as "switch" for direct connections, under
// the name "switchpub" of the rendezvous server, and once a subscriber
// plays it sends 100 numbered data messages, one every 10 ms, between the
// sound: the stream turns from sound to data and back all the time.
// RtmfpSwitchSubscriber checks them. Ends when the subscriber's stream
// closes.
public class RtmfpSwitchPublisher extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function RtmfpSwitchPublisher() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetConnection.Connect.Success") publish();
      else if (code == "NetStream.Connect.Closed") {
        trace("the subscriber went");
        nc.close();
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function publish():void {
    var mic:Microphone = Microphone.getMicrophone();
    if (mic == null) { trace("no microphone"); trace("done"); return; }
    ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
    var sent:Boolean = false;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start" || sent) return;
      sent = true;
      trace("stream: " + e.info.code);
      var t:Timer = new Timer(10, 100);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ns.send("n", t.currentCount); });
      t.start();
    });
    ns.attachAudio(mic);
    ns.publish("switch");
    nc.call("register", null, "switchpub");
  }
}
}
