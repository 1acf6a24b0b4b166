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

// A stream of the rendezvous server whose two flows meet at a barrier: the
// note behind it on the first flow waits for what the second flow brings
// before its barrier. The server names that barrier twice on each flow, so
// the first flow meets it again as soon as it is released, and waits anew.
public class RtmfpServerBarriers extends Sprite {
  public function RtmfpServerBarriers() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }
  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    var notes:Array = [];
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection: " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") {
        var s:NetStream = new NetStream(nc);
        s.client = {note: function(t:String):void {
          notes.push(t);
          if (notes.length < 2) return;
          trace("notes in order: " + notes.join(" "));
          s.close();
          nc.close();
        }};
        s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void { trace("stream: " + e.info.code); });
        s.play("barriers");
        // Both notes well within this, or none comes.
        var t:Timer = new Timer(3000, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
          if (notes.length < 2) { trace("notes after 3 s: " + notes.join(" ")); nc.close(); }
        });
        t.start();
      } else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }
}
}
