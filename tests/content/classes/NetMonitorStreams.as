package {
import tevix.display.Sprite;
import tevix.events.NetMonitorEvent;
import tevix.net.NetConnection;
import tevix.net.NetMonitor;
import tevix.net.NetStream;

// NetMonitor lists the streams of the player's connections in the order of
// the connections and of the streams, and hears each new stream.
public class NetMonitorStreams extends Sprite {
  public function NetMonitorStreams() {
    var monitor:NetMonitor = new NetMonitor();
    var made:Array = [];
    monitor.addEventListener(NetMonitorEvent.NET_STREAM_CREATE, function(e:NetMonitorEvent):void {
      made.push(e.netStream);
      trace("created " + e.type + " " + (e.netStream is NetStream) + " " + e.bubbles + " " + e.cancelable);
    });
    var none:Vector.<NetStream> = monitor.listStreams();
    trace("before any: " + none.length + " " + (none is Vector.<NetStream>));
    var first:NetConnection = new NetConnection();
    var second:NetConnection = new NetConnection();
    second.connect(null);
    first.connect(null);
    var a:NetStream = new NetStream(second);
    var b:NetStream = new NetStream(first);
    var c:NetStream = new NetStream(second);
    var list:Vector.<NetStream> = monitor.listStreams();
    trace("listed " + list.length + ": " + (list[0] == b) + " " + (list[1] == a) + " " + (list[2] == c));
    trace("events for each " + (made.length == 3 && made[0] == a && made[1] == b && made[2] == c));
    trace("a fresh vector each time " + (monitor.listStreams() != list));
    first.close();
    list = monitor.listStreams();
    trace("after closing the first: " + list.length + " " + (list[0] == a) + " " + (list[1] == c));
    trace("another monitor sees them too: " + new NetMonitor().listStreams().length);
  }
}
}
