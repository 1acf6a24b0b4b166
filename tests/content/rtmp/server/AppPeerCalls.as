package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.registerClassAlias;
import tevix.utils.ByteArray;

// Calls with responders, answers in both encodings, calls from the server on
// the client, malformed and failed commands, against the application peer.
public class AppPeerCalls extends Sprite {
  private var port:String;
  private var nc:NetConnection;
  private var steps:Array;

  public function AppPeerCalls() {
    registerClassAlias("peer.Point", AppPeerPoint);
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      steps = [amf0Calls, amf3Echo, handlers, wrongEncoding];
      nextStep();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function open(app:String, encoding:uint, onConnected:Function):void {
    nc = new NetConnection();
    nc.objectEncoding = encoding;
    var c:NetConnection = nc;
    var client:Object = {};
    client.greet = function(who:String, n:Number):String { trace("  client.greet(" + who + ", " + n + ")"); return "hi " + who + " " + n; };
    client.report = function(text:String):void {
      trace("  client.report: " + text);
      if (text == "after malformed") c.call("fail", new Responder(null, function(info:Object):void {
        trace("  fail reached the status function: " + info.code + " " + info.level);
        c.call("fail", new Responder(function(r:*):void {}));
        c.call("status", null);
      }));
    };
    nc.client = client;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level + (e.info.description ? " (" + e.info.description + ")" : "") +
            " connected " + c.connected);
      if (e.info.code == "NetConnection.Connect.Success") onConnected();
      else if (e.info.code == "Peer.Notice" || e.info.code == "NetConnection.Connect.Closed") {
        // close() is ignored while a status is delivered: it runs a frame later.
        if (e.info.code == "Peer.Notice") closeLater(c);
        else nextStep();
      }
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/" + app);
  }

  private function closeLater(c:NetConnection):void {
    var f:Function = function(e:Event):void {
      removeEventListener(Event.ENTER_FRAME, f);
      c.close();
    };
    c.close();
    trace("  close() while delivering a status: connected " + c.connected);
    addEventListener(Event.ENTER_FRAME, f);
  }

  private function amf0Calls():void {
    trace("AMF0:");
    open("app", 0, function():void {
      nc.call("add", new Responder(function(sum:*):void {
        trace("  add(1, 2) = " + sum);
        nc.call("lastRequest", new Responder(function(hex:String):void {
          trace("  the add message: " + hex);
          var when:Date = new Date(5000);
          nc.call("echo", new Responder(function(a:*, ...more):void {
            trace("  echo: a " + a.a + " list " + a.list.join("/") + " when " + (a.when is Date) + " " + a.when.time +
                  " one argument " + (more.length == 0));
            nc.call("callMe", null);
            nc.call("malformed", null);
          }), {a: 1, list: [1, "x"], when: when});
        }));
      }), 1, 2);
    });
  }

  private function amf3Echo():void {
    trace("AMF3:");
    open("app", 3, function():void {
      nc.call("add", new Responder(function(sum:*):void {
        trace("  add(1, 2.5) = " + sum);
        var p:AppPeerPoint = new AppPeerPoint();
        p.x = 7;
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes("bytes");
        var v:Vector.<int> = new Vector.<int>();
        v.push(4, 5, 6);
        nc.call("echo", new Responder(function(r:*):void {
          trace("  echo: point " + (r.p is AppPeerPoint) + " x " + r.p.x + ", date " + (r.d is Date) + " " + r.d.time +
                ", xml " + (r.x is XML) + " " + r.x.toXMLString() + ", bytes " + (r.b is ByteArray) + " " + r.b.toString() +
                ", vector " + (r.v is Vector.<int>) + " " + r.v.join(","));
          nc.close();
        }), {p: p, d: new Date(86400000), x: <a b="1"/>, b: b, v: v});
      }), 1, 2.5);
    });
  }

  // Server calls on client members that throw, are no functions or are
  // missing: an "asyncError" 2095 on the connection with what was thrown
  // (TypeError 1006 for a member that is no function), and the connection
  // goes on.
  private function handlers():void {
    trace("client handlers:");
    var cases:Array = [
      ["thrower", function(...args):void { throw new ArgumentError("refused " + args.join(","), 77); }],
      ["number", 5],
      ["string thrower", function(...args):void { throw "a string"; }],
      ["missing", undefined],
      ["plain", function(...args):void { trace("   onBack(" + args.join(",") + ")"); }],
    ];
    open("app", 0, function():void {
      var c:NetConnection = nc;
      c.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e:AsyncErrorEvent):void {
        var err:Error = e.error;
        trace("   asyncError: " + e.text + " / " + (err == null ? "null" : err.errorID + " " + Object(err).constructor +
              (err.errorID == 77 ? " " + err.message : "")));
      });
      var i:int = 0;
      function next():void {
        if (i == cases.length) { c.close(); return; }
        var k:Array = cases[i++];
        var client:Object = {};
        if (k[1] !== undefined) client.onBack = k[1];
        c.client = client;
        trace("  " + k[0] + ":");
        c.call("callBackNamed", new Responder(function(r:*):void { trace("   then " + r); next(); }), "onBack");
      }
      next();
    });
  }

  private function wrongEncoding():void {
    trace("answer of another encoding:");
    open("wrongencoding", 0, function():void { trace("  never connected"); });
  }
}
}

class AppPeerPoint {
  public var x:Number = 0;
}
