package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Remote shared objects against the application peer, the cases beside the
// main paths: an object made without getRemote, argument errors, handlers
// of server calls that throw or are no functions, two changes in one sync
// interval, a property marked dirty without a change, and hostile messages
// from the server.
public class AppPeerSharedObjectEdges extends Sprite {
  private var port:String;
  private var nc:NetConnection;
  private var so:SharedObject;
  private var echoes:Array = [];
  private var frames:int;

  public function AppPeerSharedObjectEdges() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      rules();
      connect(0);
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function attempt(what:String, f:Function):void {
    try {
      f();
      trace("  " + what + ": no error");
    } catch (e:Error) {
      trace("  " + what + ": " + e.errorID + " " + Object(e).constructor);
    }
  }

  private function rules():void {
    trace("rules:");
    var made:SharedObject = new SharedObject();
    trace("  made by new: data " + (made.data is Object) + ", client is itself " + (made.client == made));
    attempt("new: size", function():void { made.size; });
    attempt("new: objectEncoding", function():void { made.objectEncoding; });
    attempt("new: send", function():void { made.send("echo"); });
    attempt("new: setDirty", function():void { made.setDirty("a"); });
    attempt("new: flush", function():void { made.flush(); });
    attempt("new: close", function():void { made.close(); });
    attempt("new: clear", function():void { made.clear(); });
    attempt("new: connect", function():void { made.connect(new NetConnection()); });
    attempt("getRemote(null)", function():void { SharedObject.getRemote(null, "rtmp://127.0.0.1/app"); });
    var a:SharedObject = SharedObject.getRemote("edges-rules", "rtmp://127.0.0.1/app");
    attempt("setDirty(null)", function():void { a.setDirty(null); });
    attempt("client = 5", function():void { a.client = 5; });
    attempt("client = null", function():void { a.client = null; });
    attempt("getRemote persistence \"\"", function():void { SharedObject.getRemote("edges-p", "rtmp://127.0.0.1/app", ""); });
    // The address that names the object: the last RTMP address reached
    // through '?' separators, up to its own '?'; '#' cuts nothing.
    var base:SharedObject = SharedObject.getRemote("edges-nested", "rtmp://127.0.0.1/app");
    for each (var same:String in ["rtmp://127.0.0.1/app?a=rtmp:/x", "rtmp://edge.invalid/x?rtmp://127.0.0.1/app?q=1",
                                  "rtmp://a.invalid/x?rtmp://b.invalid/y?RTMP://127.0.0.1/app", "rtmp://127.0.0.1/app#f"])
      trace("  " + same + ": the same object " + (SharedObject.getRemote("edges-nested", same) === base));
  }

  private function connect(encoding:int):void {
    if (encoding == 3) trace("AMF3:");
    nc = new NetConnection();
    nc.objectEncoding = encoding;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Closed") {
        if (encoding == 0) connect(3);
        else relative();
      }
      if (e.info.code != "NetConnection.Connect.Success") return;
      so = SharedObject.getRemote("edges" + encoding, nc.uri, false);
      so.addEventListener(SyncEvent.SYNC, encoding == 0 ? firstSync : function(s:SyncEvent):void {
        so.removeEventListener(SyncEvent.SYNC, arguments.callee);
        hostile();
      });
      so.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e:AsyncErrorEvent):void {
        var err:Object = e.error;
        trace("  asyncError: " + e.text + " / " + (err is Error ? (err as Error).errorID + " " + err.constructor : String(err)));
      });
      so.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        trace("  so status " + e.info.code + " " + e.info.level);
      });
      so.connect(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  // Remote paths in the relative forms of connection addresses (the host
  // of the content's address, here a file: "localhost") name the object
  // and match a connection made with either form.
  private function relative():void {
    trace("relative paths:");
    var c:NetConnection = new NetConnection();
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  connection " + e.info.code + " to " + String(c.uri).replace(port, "PORT"));
      if (e.info.code == "NetConnection.Connect.Closed") nested();
      if (e.info.code != "NetConnection.Connect.Success") return;
      var paths:Array = [c.uri, "rtmp:/app", "rtmp://LOCALHOST:" + port + "/app/", "rtmp:/other", "rtmp:app",
                         "rtmp://edge.invalid/other?rtmp://localhost:" + port + "/app"];
      for each (var path:String in paths) {
        var what:String = "  " + path.replace(port, "PORT") + ":";
        try {
          var r:SharedObject = SharedObject.getRemote("edges-relative", path);
          what += " made";
          r.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void { what += ", " + s.info.code; });
          r.connect(c);
          what += ", connected";
          r.close();
        } catch (err:Error) {
          what += " error " + err.errorID;
        }
        trace(what);
      }
      c.call("where", new Responder(function(r:*):void { c.close(); }));
    });
    c.connect("rtmp::" + port + "/app");
  }

  // A connection's address is taken the same way: one whose query holds
  // the address of another application reaches that one's objects.
  private function nested():void {
    trace("a nested connection address:");
    var c:NetConnection = new NetConnection();
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Closed") trace("done");
      if (e.info.code != "NetConnection.Connect.Success") return;
      for each (var path:String in ["rtmp:/other", "rtmp:/app"]) {
        var what:String = "  " + path + ":";
        var r:SharedObject = SharedObject.getRemote("edges-nested-connection", path);
        what += " made";
        r.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void { what += ", " + s.info.code; });
        try {
          r.connect(c);
          what += ", connected";
          r.close();
        } catch (err:Error) {
          what += " error " + err.errorID;
        }
        trace(what);
      }
      c.call("where", new Responder(function(r:*):void { c.close(); }));
    });
    c.connect("rtmp::" + port + "/app?rtmp://localhost/other");
  }

  private static function describe(list:Array):String {
    var parts:Array = [];
    for each (var r:Object in list) parts.push(r.code + (r.name != undefined ? " " + r.name : ""));
    parts.sort();
    return parts.join(", ");
  }

  private function firstSync(e:SyncEvent):void {
    so.removeEventListener(SyncEvent.SYNC, firstSync);
    trace("handlers:");
    var calls:Array = [
      [function(...args):void { throw new ArgumentError("refused " + args.join(","), 77); }, "thrower"],
      [5, "number"],
      [function(...args):void { throw "a string"; }, "string thrower"],
      [undefined, "missing"],
      [function(...args):void { trace("  onEcho(" + args.join(",") + ")"); next(); }, "plain"],
    ];
    var i:int = 0;
    function next():void {
      if (i == calls.length) { batching(); return; }
      var c:Array = calls[i++];
      var client:Object = {};
      if (c[0] !== undefined) client.onEcho = c[0];
      so.client = client;
      trace(" " + c[1] + ":");
      so.send("echo", c[1]);
      // A handler that does not answer: the next call once the peer's
      // answer to a call behind it is in.
      if (c[1] != "plain") nc.call("where", new Responder(function(r:*):void { next(); }));
    }
    next();
  }

  // Two changes of one property while the interval holds the sends back
  // travel as one request with the last value; setDirty without a change
  // sends the property again; setProperty with the same value does not.
  private function batching():void {
    trace("batching:");
    nc.call("soLog", new Responder(function(before:String):void {
      so.fps = 0;
      so.data.greeting = "first";
      frames = 0;
      addEventListener(Event.ENTER_FRAME, function(ev:Event):void {
        frames++;
        if (frames == 2) so.data.greeting = "second";
        if (frames == 3) so.setProperty("count", 1);
        if (frames == 4) so.setDirty("locked");
        if (frames != 5) return;
        removeEventListener(Event.ENTER_FRAME, arguments.callee);
        so.addEventListener(SyncEvent.SYNC, function(s:SyncEvent):void {
          so.removeEventListener(SyncEvent.SYNC, arguments.callee);
          trace("  sync: " + describe(s.changeList) + "; greeting " + so.data.greeting + ", locked " + so.data.locked);
          nc.call("soLog", new Responder(function(after:String):void {
            trace("  the peer saw: " + after.substr(before.length));
            order();
          }));
        });
        so.fps = -1;
      });
    }));
  }

  // The server's calls, statuses and changes in one message take effect
  // in their order; the sync comes last.
  private function order():void {
    trace("order:");
    var status:Function = function(e:NetStatusEvent):void { trace("  status sees greeting " + so.data.greeting); };
    var sync:Function = function(e:SyncEvent):void { trace("  sync: " + describe(e.changeList)); };
    so.addEventListener(NetStatusEvent.NET_STATUS, status);
    so.addEventListener(SyncEvent.SYNC, sync);
    so.client = {onEcho: function(what:String):void {
      trace("  onEcho(" + what + ") sees greeting " + so.data.greeting);
      if (what != "last") return;
      so.removeEventListener(NetStatusEvent.NET_STATUS, status);
      // The sync of this message is still to come.
      addEventListener(Event.ENTER_FRAME, function(ev:Event):void {
        removeEventListener(Event.ENTER_FRAME, arguments.callee);
        so.removeEventListener(SyncEvent.SYNC, sync);
        hostile();
      });
    }};
    so.send("order");
  }

  private function hostile():void {
    trace("hostile:");
    so.client = {onEcho: function(...args):void {
      if (args[0] == "many") {
        trace("  onEcho with " + args.length + " values");
        return;
      }
      trace("  onEcho(" + args.join(",") + ")");
      trace("  data: greeting " + so.data.greeting + ", deep " + typeof so.data.deep + ", long " + typeof so.data.long);
      so.close();
      nc.close();
    }};
    so.send("hostile");
  }
}
}
