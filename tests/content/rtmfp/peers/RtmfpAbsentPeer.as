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

// Plays a stream of a peer the server does not know and closes it after
// 3 s: the hellos for that peer (sent 0, 1.5 and 4.5 s ... after the play)
// stop with the close, the session still opening is given up.
public class RtmfpAbsentPeer extends Sprite {
  private static const ABSENT:String = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  private var nc:NetConnection;
  private var ns:NetStream;

  public function RtmfpAbsentPeer() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { connect(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function hellos(then:Function):void {
    nc.call("hellosFor", new Responder(function(n:*):void { then(int(n)); }), ABSENT);
  }

  private function connect(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") {
        ns = new NetStream(nc, ABSENT);
        ns.play("nothing");
        later(3000, function():void {
          ns.close();
          hellos(function(before:int):void {
            trace("hellos for the absent peer before the close: " + (before >= 1 ? "some" : String(before)));
            // Without the close, the next two would come 1.5 and 6 s later.
            later(8000, function():void {
              hellos(function(after:int):void {
                trace("hellos after the close: " + (after - before));
                nc.close();
              });
            });
          });
        });
      } else if (e.info.code == "NetConnection.Connect.Closed") {
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }
}
}
