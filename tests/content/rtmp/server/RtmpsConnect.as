package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// "rtmps:" connections to the application peer: without a proxy type as an
// RTMPT tunnel over HTTPS, with "CONNECT" or "best" over TLS straight to the
// server ("best" tunnelling over HTTPS when that fails, after the status of
// the TLS failure), and a server whose certificate does not name the host
// ("NetConnection.Connect.CertificatePrincipalMismatch").
public class RtmpsConnect extends Sprite {
  private var ports:Object = {};
  private var steps:Array;

  public function RtmpsConnect() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f.length == 2) ports[f[0]] = f[1];
      }
      steps = [
        function():void { session("127.0.0.1", "ok", "none"); },
        function():void { session("127.0.0.1", "tls", "CONNECT"); },
        function():void { session("127.0.0.1", "tls", "best"); },
        function():void { session("127.0.0.1", "firstrefused", "best"); },
        function():void { session("localhost", "ok", "none"); },
        function():void { session("localhost", "tls", "CONNECT"); }
      ];
      nextStep();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function session(host:String, mode:String, proxy:String):void {
    trace(host + " " + mode + ", proxy type " + proxy + ":");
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
          nc.close();
        }), 1, 2);
      } else if (!ended && (e.info.code == "NetConnection.Connect.Closed" || e.info.code == "NetConnection.Connect.Failed")) {
        ended = true;
        nextStep();
      }
    });
    nc.connect("rtmps://" + host + ":" + ports[mode] + "/app");
  }
}
}
