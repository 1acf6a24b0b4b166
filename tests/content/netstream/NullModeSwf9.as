// swf-version: 9
package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.utils.ByteArray;

// play(null) in an SWF 9 movie does nothing: the stream takes no bytes.
public class NullModeSwf9 extends Sprite {
  public function NullModeSwf9() {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void { trace("status " + e.info.code); });
    ns.play(null);
    try {
      ns.appendBytes(new ByteArray());
      trace("appendBytes after play(null): no error");
    } catch (e:Error) {
      trace("appendBytes after play(null): " + e.errorID);
    }
    trace("time " + ns.time + " bufferTime " + ns.bufferTime);
    trace("done");
  }
}
}
