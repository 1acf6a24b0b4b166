// swf-version: 13
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// The ports of a plain "rtmp:" URI without one: 1935 (the peer listens
// there on 127.0.0.4), then 443 (on 127.0.0.1), then 80 (on 127.0.0.2), and
// last an RTMPT tunnel on 80 through the host's HTTP proxy (10.9.9.9, which
// only the proxy reaches). A URI with a port tries only that port, also
// through the proxy with "CONNECT"; content of this version ends its
// CONNECT line with a space. The port 0 fails after connect returned.
public class RoutePorts extends Sprite {
  private var ports:Object = {};
  private var steps:Array;

  public function RoutePorts() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f.length == 2) ports[f[0]] = f[1];
      }
      steps = [
        function():void { session("rtmp://127.0.0.4/app", "none"); },
        function():void { session("rtmp://127.0.0.1/app", "none"); },
        function():void { session("rtmp://127.0.0.2/app", "none"); },
        function():void { session("rtmp://10.9.9.9/app", "none"); },
        function():void { session("rtmpt://10.9.9.9/app", "none"); },
        function():void { session("rtmp://127.0.0.2:1936/app", "none"); },
        function():void { session("rtmp://127.0.0.2:1936/app", "CONNECT"); },
        function():void { session("rtmp://10.9.9.9:" + ports.app + "/app", "CONNECT"); },
        portZero
      ];
      nextStep();
    });
    l.load(new URLRequest("route-ports.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  // The explicit port 0 is no port a route reaches: the connection fails as
  // one whose routes all failed, after connect returned.
  private function portZero():void {
    trace("rtmp://127.0.0.4:0/app, proxy type none:");
    var nc:NetConnection = new NetConnection();
    var returned:Boolean = false;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level + " after connect returned " + returned);
      if (e.info.code == "NetConnection.Connect.Failed") nextStep();
    });
    try {
      nc.connect("rtmp://127.0.0.4:0/app");
      returned = true;
      trace("  connect returned");
    } catch (err:Error) {
      trace("  connect threw " + err.errorID);
      nextStep();
    }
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
