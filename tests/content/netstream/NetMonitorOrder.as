package {
import tevix.display.Sprite;
import tevix.events.NetMonitorEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetMonitor;
// Monitors hear of a new stream in the order they were made (twelve of
// them: more than a hash table keeps in order by chance).
public class NetMonitorOrder extends Sprite {
  public var keep:Array = [];
  public function NetMonitorOrder() {
    var order:Array = [];
    for (var i:int = 0; i < 12; i++) {
      var m:NetMonitor = new NetMonitor();
      keep.push(m);
      (function(k:int):void { m.addEventListener(NetMonitorEvent.NET_STREAM_CREATE, function(e:NetMonitorEvent):void { order.push(k); }); })(i);
    }
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    trace(order.join(","));
    trace("done");
  }
}
}
