// swf-version: 10
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Content of version 10 has no idle time-out on its remoting calls, even
// with httpIdleTimeout set: a gateway silent for longer still answers.
public class RemotingIdleOld extends Sprite {
  public function RemotingIdleOld() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var nc:NetConnection = new NetConnection();
      nc.objectEncoding = 0;
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        trace("status " + e.info.code + " (" + e.info.description + ")");
        trace("done");
      });
      nc.connect("http://127.0.0.1:" + String(l.data) + "/stall/2500");
      nc.httpIdleTimeout = 300;
      nc.call("add", new Responder(function(r:*):void {
        trace("late answer " + r);
        trace("done");
      }), 20, 22);
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }
}
}
