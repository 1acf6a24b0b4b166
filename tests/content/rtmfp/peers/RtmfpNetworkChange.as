package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A connection whose host gets a new address while it is open (the test
// adds 192.0.2.77 to an interface of its network namespace once the server
// was told the first addresses): the connection hears
// NetConnection.Connect.NetworkChange, stays open, and the server is told
// the addresses afresh, the new one among them.
public class RtmfpNetworkChange extends Sprite {
  private var nc:NetConnection;
  private var changes:int = 0;
  private var asked:int = 0;

  public function RtmfpNetworkChange() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.NetworkChange") {
        // One address may come with several notices.
        if (++changes == 1) {
          trace("connection: " + e.info.code + " (" + e.info.level + "), connected " + nc.connected);
          ask();
        }
        return;
      }
      trace("connection: " + e.info.code);
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  // Until the server was told the new address (within about 5 s).
  private function ask():void {
    nc.call("peerAddresses", new Responder(function(list:String):void {
      if (list.indexOf("192.0.2.77:") >= 0 || ++asked == 150) {
        trace("the server was told the new address: " + (list.indexOf("192.0.2.77:") >= 0) +
              ", connected " + nc.connected);
        trace("done");
        return;
      }
      var t:Timer = new Timer(100, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ask(); });
      t.start();
    }));
  }
}
}
