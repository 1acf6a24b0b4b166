// swf-version: 17
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A server that takes the connection and never answers TLS's handshake
// (reached straight; secure connections find no proxy): the handshake gives
// up after its wait and the connection fails, instead of waiting for ever.
public class RouteSilentTls extends Sprite {
  public function RouteSilentTls() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var ports:Object = {};
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f.length == 2) ports[f[0]] = f[1];
      }
      trace("rtmps://127.0.0.1:<silent port>/app, proxy type CONNECT:");
      var nc:NetConnection = new NetConnection();
      nc.proxyType = "CONNECT"; // TLS straight to the server
      var started:Number = new Date().time;
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        trace("  status " + e.info.code + " " + e.info.level + " connected " + nc.connected);
        if (e.info.code == "NetConnection.Connect.Failed") {
          var waited:Number = (new Date().time - started) / 1000;
          trace("  gave up within 10 to 30 s: " + (waited >= 10 && waited <= 30));
          trace("done");
        }
      });
      nc.connect("rtmps://127.0.0.1:" + ports.silent + "/app");
    });
    l.load(new URLRequest("route-ports.txt"));
  }
}
}
