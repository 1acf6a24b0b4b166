package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// The connect command as the application peer received it, for the URI
// forms a connection takes (an application with an instance, an upper-case
// scheme, no application, the movie's own host), and client handlers that
// fail while the server calls them: an asyncError names each, and the
// server hears a result.
public class AppPeerConnect extends Sprite {
  private var port:String;
  private var steps:Array;

  public function AppPeerConnect() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      steps = [
        function():void { info("rtmp://127.0.0.1:" + port + "/app/inst", 3, ["extra", 5, {a: 1}]); },
        function():void { info("RTMP://127.0.0.1:" + port + "/Upper", 0, []); },
        function():void { info("rtmp://127.0.0.1:" + port, 0, []); },
        function():void { info("rtmp::" + port + "/own", 0, []); },
        throwingHandler,
        function():void { sharedReferences(0); },
        function():void { sharedReferences(3); }
      ];
      nextStep();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function open(uri:String, encoding:uint, extra:Array, onConnected:Function,
                        client:Object = null):NetConnection {
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = encoding;
    if (client != null) nc.client = client;
    nc.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e:AsyncErrorEvent):void {
      trace("  asyncError: " + e.text + " / " + String(e.error));
    });
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level + " connected " + nc.connected);
      if (e.info.code == "NetConnection.Connect.Success") onConnected(nc);
      else if (e.info.code == "NetConnection.Connect.Closed" || e.info.code == "NetConnection.Connect.Failed")
        nextStep();
    });
    nc.connect.apply(nc, [uri].concat(extra));
    return nc;
  }

  private function info(uri:String, encoding:uint, extra:Array):void {
    trace(uri.replace(port, "PORT") + " (encoding " + encoding + "):");
    open(uri, encoding, extra, function(nc:NetConnection):void {
      trace("  uri " + String(nc.uri).replace(port, "PORT") + " protocol " + nc.protocol);
      nc.call("connectInfo", new Responder(function(text:String):void {
        for each (var line:String in text.split("\n")) {
          // The version text and the address differ from run to run.
          if (line.indexOf("tevixVer=") == 0) line = "tevixVer is text " + (line.length > 12);
          trace("  " + line.replace(port, "PORT"));
        }
        nc.close();
      }));
    });
  }

  // One object three times among a message's values (two arguments and an
  // array's element): written once and then as references, in both
  // directions (the peer calls back with the arguments as they came).
  private function sharedReferences(encoding:uint):void {
    trace("one object in three values (encoding " + encoding + "):");
    var client:Object = {};
    var o:Object = {n: 1};
    client.back = function(a:Object, b:Object, list:Array):void {
      trace("  back: the same object " + (a === b && list[0] === a) + ", n " + a.n);
      nc.call("lastRequest", new Responder(function(hex:String):void {
        trace("  sent: " + hex);
        nc.close();
      }));
    };
    var nc:NetConnection = open("rtmp://127.0.0.1:" + port + "/app", encoding, [], function(nc:NetConnection):void {
      nc.call("callBack", null, o, o, [o]);
    }, client);
  }

  private function throwingHandler():void {
    trace("a client handler that throws:");
    var client:Object = {};
    client.greet = function(who:String, n:Number):String { throw new Error("greet refused " + who); };
    // A member that is there but no function.
    client.missing = 5;
    client.report = function(text:String):void {
      trace("  client.report: " + text);
      if (text.indexOf(" 10 ") > 0) reportedBoth(nc);
    };
    var nc:NetConnection = open("rtmp://127.0.0.1:" + port + "/app", 0, [], function(nc:NetConnection):void {
      nc.call("callMe", null);
    }, client);
    var reportedBoth:Function = function(nc:NetConnection):void { nc.close(); };
  }
}
}
