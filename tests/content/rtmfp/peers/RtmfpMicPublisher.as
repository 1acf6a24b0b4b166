// qel: --mic tone:440 --camera pattern
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Publishes the tone microphone and the pattern camera as "mic" for direct
// connections, under the name "micpub" of the rendezvous server;
// RtmfpMicSubscriber plays it by peer ID and asks it to stop and to start
// sending sound again. Ends when the subscriber's stream closes.
public class RtmfpMicPublisher extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function RtmfpMicPublisher() {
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
    mic.rate = 22;
    ns = new NetStream(nc, NetStream.DIRECT_CONNECTIONS);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Publish.Start" || e.info.code == "NetStream.Play.Start") trace("stream: " + e.info.code);
    });
    ns.attachAudio(mic);
    var cam:Camera = Camera.getCamera();
    if (cam == null) { trace("no camera"); trace("done"); return; }
    cam.setMode(160, 120, 15);
    ns.attachCamera(cam);
    ns.publish("mic");
    nc.call("register", null, "micpub");
  }
}
}
