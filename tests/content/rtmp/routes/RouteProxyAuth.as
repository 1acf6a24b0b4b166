// swf-version: 13
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A proxy (tinyproxy) that asks for credentials: its tunnel is refused with
// "NetConnection.Connect.ProxyAuthFailed" before the connection fails;
// a secure connection finds no proxy and fails without asking it; a server
// reached straight does not need the proxy.
public class RouteProxyAuth extends Sprite {
  private var ports:Object = {};
  private var steps:Array;

  public function RouteProxyAuth() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f.length == 2) ports[f[0]] = f[1];
      }
      steps = [
        function():void { session("rtmp://10.9.9.9:" + ports.app + "/app", "CONNECT"); },
        function():void { session("rtmps://10.9.9.9:" + ports.tls + "/app", "best"); },
        function():void { session("rtmp://127.0.0.4/app", "CONNECT"); }
      ];
      nextStep();
    });
    l.load(new URLRequest("route-ports.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function session(uri:String, proxy:String):void {
    trace(uri.replace(/:[0-9]+\//, ":<port>/") + ", proxy type " + proxy + ":");
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    nc.proxyType = proxy;
    var ended:Boolean = false;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level + " connected " + nc.connected);
      if (e.info.code == "NetConnection.Connect.Success") {
        trace("  protocol " + nc.protocol + " proxy " + nc.connectedProxyType + " TLS " + nc.usingTLS);
        nc.call("add", new Responder(function(sum:*):void {
          trace("  add(1, 2) = " + sum);
          nc.call("where", new Responder(function(where:String):void {
            trace("  reached the peer on " + where.split(":" + ports.app).join(":<app port>"));
            nc.close();
          }));
        }), 1, 2);
      } else if (!ended && (e.info.code == "NetConnection.Connect.Closed" || e.info.code == "NetConnection.Connect.Failed")) {
        ended = true;
        nextStep();
      }
    });
    nc.connect(uri);
  }
}
}
