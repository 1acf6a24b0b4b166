package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// NetConnection over an RTMPT tunnel to the application peer, through the
// front's modes: a plain session (connect, a call with its answer, close),
// an ident answer that is no address, answers with bytes past their
// length, poll codes 0x04 and 0x02, a truncated answer and a server that
// never answers the open.
public class RtmptConnect extends Sprite {
  private var ports:Object = {};
  private var steps:Array;

  public function RtmptConnect() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f.length == 2) ports[f[0]] = f[1];
      }
      steps = [
        function():void { session("ok", "rtmpt", "call"); },
        function():void { session("badident", "rtmpt", "call"); },
        function():void { session("longbody", "rtmpt", "call"); },
        function():void { session("poll4", "rtmpt", "endTunnel"); },
        function():void { session("evenpoll", "rtmpt", "endTunnel"); },
        function():void { session("truncated", "rtmpt", "call"); },
        function():void { session("silent", "rtmpt", "call"); },
        function():void { session("ok", "RTMPT", "call"); }
      ];
      nextStep();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function session(mode:String, scheme:String, then:String):void {
    trace(mode + " (" + scheme + "):");
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    var ended:Boolean = false;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level + " connected " + nc.connected);
      if (e.info.code == "NetConnection.Connect.Success") {
        trace("  protocol " + nc.protocol + " proxy " + nc.connectedProxyType + " TLS " + nc.usingTLS);
        if (then == "call") {
          nc.call("add", new Responder(function(sum:*):void {
            trace("  add(1, 2) = " + sum);
            nc.call("add", new Responder(function(sum:*):void {
              trace("  add(20, 22) = " + sum);
              nc.close();
            }), 20, 22);
          }), 1, 2);
        } else {
          nc.call("endTunnel", null);
        }
      } else if (!ended && (e.info.code == "NetConnection.Connect.Closed" || e.info.code == "NetConnection.Connect.Failed")) {
        ended = true;
        nextStep();
      }
    });
    nc.connect(scheme + "://127.0.0.1:" + ports[mode] + "/app");
  }
}
}
