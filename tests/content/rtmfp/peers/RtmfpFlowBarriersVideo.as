// qel: --mic tone:440 --camera pattern
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Publishes sound, sends data (its flow opens behind a barrier), stops the
// sound, sends data again and then starts pictures: the first picture opens
// the third flow and turns the stream from data back to pictures, and one
// barrier on the three flows marks both. The server reports whether any flow
// brought two barriers in a row.
public class RtmfpFlowBarriersVideo extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function RtmfpFlowBarriersVideo() {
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
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") publish();
      else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function publish():void {
    var mic:Microphone = Microphone.getMicrophone();
    var camera:Camera = Camera.getCamera();
    if (mic == null || camera == null) { trace("no microphone or camera"); trace("done"); return; }
    ns = new NetStream(nc);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("stream: " + e.info.code);
      if (e.info.code != "NetStream.Publish.Start") return;
      later(500, function():void {
        ns.send("note", 1);
        ns.attachAudio(null);
        later(500, function():void {
          ns.send("note", 2);
          ns.attachCamera(camera);
          later(1000, function():void {
            nc.call("barrierRepeats", new Responder(function(n:*):void {
              trace("barriers twice in a row on a flow: " + n);
              nc.call("flowBarriers", new Responder(function(report:String):void {
                trace(report);
                ns.close();
                nc.close();
              }), 1);
            }), 1);
          });
        });
      });
    });
    ns.attachAudio(mic);
    ns.publish("tone");
  }
}
}
