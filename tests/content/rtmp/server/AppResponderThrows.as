package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A result function that throws: the error reaches the uncaught-error
// handling of the movie that made the responder and the connection goes on;
// a responder with only a result function takes a failed call's answer
// without calling anything.
public class AppResponderThrows extends Sprite {
  private var nc:NetConnection;

  public function AppResponderThrows() {
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
      e.preventDefault();
      trace("uncaught: " + (e.error is RangeError) + " " + (e.error as RangeError).message);
    });
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
        trace("status " + s.info.code);
        if (s.info.code == "NetConnection.Connect.Success") {
          nc.call("add", new Responder(function(sum:*):void {
            trace("result " + sum + ", throwing");
            throw new RangeError("from the result function");
          }), 1, 2);
          nc.call("fail", new Responder(function(r:*):void { trace("result function called for a failure"); }));
          nc.call("add", new Responder(function(sum:*):void {
            trace("next call answered " + sum);
            nc.close();
          }), 3, 4);
        } else if (s.info.code == "NetConnection.Connect.Closed") {
          trace("done");
        }
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }
}
}
