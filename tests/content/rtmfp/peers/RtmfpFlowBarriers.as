// qel: --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Microphone;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Publishes the tone microphone on a stream of the rendezvous server and
// sends two data messages while the sound goes: the stream's sound flow and
// its data flow meet at a barrier each time it turns from one to the other,
// and the server reports what its flows brought.
public class RtmfpFlowBarriers extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var step:int = 0;

  public function RtmfpFlowBarriers() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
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
    if (mic == null) { trace("no microphone"); trace("done"); return; }
    ns = new NetStream(nc);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("stream: " + e.info.code);
      if (e.info.code != "NetStream.Publish.Start") return;
      var t:Timer = new Timer(500, 3);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        step++;
        if (step < 3) {
          ns.send("note", step);
          return;
        }
        nc.call("flowBarriers", new Responder(function(report:String):void {
          trace(report);
          ns.close();
          nc.close();
        }), 1);
      });
      t.start();
    });
    ns.attachAudio(mic);
    ns.publish("tone");
  }
}
}
