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

// A player whose system configuration names a coturn server as its TURN
// relay (RtmfpRelayCoturn.qzs.cfg): the allocation is made there, the
// server hears the relayed address in setPeerInfo, and closing the
// connection releases the allocation (the runner reads coturn's log).
public class RtmfpRelayCoturn extends Sprite {
  private var nc:NetConnection;

  public function RtmfpRelayCoturn() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-server.txt"));
  }

  private function start(server:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      trace("connection: " + code);
      if (code == "NetConnection.Connect.Success") waitForRelay();
      else if (code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://" + server + "/app");
  }

  private function waitForRelay():void {
    nc.call("relayed", new Responder(function(yes:Boolean):void {
      if (!yes) {
        var t:Timer = new Timer(200, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { waitForRelay(); });
        t.start();
        return;
      }
      trace("the server knows the relayed address");
      nc.close();
    }));
  }
}
}
