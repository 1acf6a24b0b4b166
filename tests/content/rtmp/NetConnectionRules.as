// qel: --clock real --seconds 10 --end-on-trace done
package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;

public class NetConnectionRules extends Sprite {
  private var steps:Array;

  public function NetConnectionRules() {
    var nc:NetConnection = new NetConnection();
    trace("new: connected " + nc.connected + " uri " + nc.uri + " encoding " + nc.objectEncoding +
          " default " + NetConnection.defaultObjectEncoding + " client is self " + (nc.client === nc) +
          " proxyType " + nc.proxyType + " maxPeerConnections " + nc.maxPeerConnections);
    var errors:Array = [
      ["objectEncoding = 1", function():void { nc.objectEncoding = 1; }],
      ["objectEncoding = 0", function():void { nc.objectEncoding = 0; nc.objectEncoding = 3; }],
      ["client = null", function():void { nc.client = null; }],
      ["client = self", function():void { nc.client = nc; trace("  client is self " + (nc.client === nc)); }],
      ["proxyType = null", function():void { nc.proxyType = null; }],
      ["protocol unconnected", function():void { trace(nc.protocol); }],
      ["usingTLS unconnected", function():void { trace(nc.usingTLS); }],
      ["httpIdleTimeout = -1", function():void { nc.httpIdleTimeout = -1; }],
      ["call unconnected", function():void { nc.call("x", null); }],
      ["connect asfunction", function():void { nc.connect("asfunction:foo"); }],
      ["connect rtmp:live", function():void { nc.connect("rtmp:live"); }],
      ["connect RTMPE", function():void { nc.connect("RTMPE://host/app"); }]
    ];
    for each (var e:Array in errors) {
      try {
        e[1]();
        trace(e[0] + ": no error");
      } catch (err:Error) {
        trace(e[0] + ": " + className(err) + " " + err.errorID);
      }
    }

    // The local connection: success at once, then closed.
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(ev:NetStatusEvent):void {
      trace("  status " + ev.info.code + " " + ev.info.level + (ev.info.description ? " " + ev.info.description : ""));
    });
    nc.connect(null);
    trace("connect(null): connected " + nc.connected + " uri " + nc.uri);
    try { nc.objectEncoding = 3; } catch (err:Error) { trace("objectEncoding while connected: " + className(err) + " " + err.errorID); }
    try { nc.objectEncoding = 1; } catch (err:Error) { trace("objectEncoding 1 while connected: " + className(err) + " " + err.errorID); }
    trace("protocol " + nc.protocol + " usingTLS " + nc.usingTLS + " proxy " + nc.connectedProxyType);

    // A client of the connection or of a stream is an object to call
    // handlers on: anything else is refused and the client stays.
    var ns:NetStream = new NetStream(nc);
    var handlers:Object = {};
    var clients:Array = [["null", null], ["undefined", undefined], ["5", 5], ["\"text\"", "text"], ["true", true],
                         ["an object", {}], ["a function", function():void {}], ["XML", new XML("<a/>")]];
    for each (var owner:Array in [["NetConnection", nc], ["NetStream", ns]]) {
      for each (var c:Array in clients) {
        owner[1].client = handlers;
        try {
          owner[1].client = c[1];
          trace(owner[0] + " client = " + c[0] + ": stored " + (owner[1].client === c[1]));
        } catch (err:Error) {
          trace(owner[0] + " client = " + c[0] + ": " + className(err) + " " + err.errorID + ", kept " +
                (owner[1].client === handlers));
        }
      }
      owner[1].client = owner[1];
    }
    nc.call("ignored", new Responder(function(r:*):void { trace("never"); }));
    trace("again:");
    nc.connect(null);
    nc.close();
    trace("closed: connected " + nc.connected + " uri " + nc.uri);

    // Servers that cannot be reached fail after connect returns; a
    // connection without a server ("rtmfp:") is up after connect returns.
    var urls:Array = ["rtmp://127.0.0.1:1/app", "rtmpt://127.0.0.1:1/app", "rtmfp:"];
    var next:Function = function():void {
      if (urls.length == 0) { trace("done"); return; }
      var url:String = urls.shift();
      var c:NetConnection = new NetConnection();
      c.addEventListener(NetStatusEvent.NET_STATUS, function(ev:NetStatusEvent):void {
        trace(url + ": " + ev.info.code + " " + ev.info.level + " connected " + c.connected);
        next();
      });
      c.connect(url);
      trace(url + ": connect returned, connected " + c.connected);
    };
    next();
  }

  private static function className(e:Error):String {
    var s:String = Object.prototype.toString.call(e);
    return e is ArgumentError ? "ArgumentError" : e is SecurityError ? "SecurityError" : e is ReferenceError ? "ReferenceError" :
           e is TypeError ? "TypeError" : e is RangeError ? "RangeError" : "Error";
  }
}
}
