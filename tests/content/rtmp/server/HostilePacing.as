package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// The server names a peer bandwidth of 250,000 B/s; a call carrying 2.6 MB
// (below the 2.75 MB the flow-control window lets out unacknowledged) must
// take about 10.4 s to reach it, first chunk to last. The server answers
// with the seconds it saw.
public class HostilePacing extends Sprite {
  public function HostilePacing() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f[0] == "sink") connect(f[1]);
      }
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
      if (e.info.code != "NetConnection.Connect.Success") return;
      var s:String = "0123456789";
      while (s.length < 2600000) s += s;
      s = s.substr(0, 2600000);
      nc.call("sink", new Responder(function(seconds:Number):void {
        trace("2.6 MB took between 8 and 40 s: " + (seconds >= 8 && seconds <= 40));
        trace("FIGURES seconds " + seconds.toFixed(2));
        nc.close();
        trace("done");
      }), s);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }
}
}
