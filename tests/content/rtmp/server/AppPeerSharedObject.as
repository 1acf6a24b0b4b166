package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.SharedObject;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Remote shared objects against the application peer, over AMF0 and AMF3
// connections: the first sync, confirmed and rejected changes, server pushes
// and removals, handler calls both ways, damaged messages, deletion, release.
public class AppPeerSharedObject extends Sprite {
  private var port:String;
  private var nc:NetConnection;
  private var so:SharedObject;
  private var steps:Array;
  private var syncs:int;

  public function AppPeerSharedObject() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      steps = [rules, function():void { run(0); }, function():void { run(3); }, reconnect];
      nextStep();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private static function attempt(what:String, f:Function):void {
    try {
      f();
      trace("  " + what + ": no error");
    } catch (e:Error) {
      trace("  " + what + ": " + e.errorID + " " + Object(e).constructor);
    }
  }

  private static function describe(list:Array, sorted:Boolean):String {
    var parts:Array = [];
    for each (var r:Object in list) {
      var t:String = r.code + (r.name != undefined ? " " + r.name : "");
      if (r.code != "clear") t += " = " + so_value(r.name);
      if ("oldValue" in r) t += " (was " + r.oldValue + ")";
      parts.push(t);
    }
    if (sorted) parts.sort();
    return parts.join(", ");
  }

  private static var current:SharedObject;
  private static function so_value(name:String):String {
    return name in current.data ? String(current.data[name]) : "(none)";
  }

  private function rules():void {
    trace("rules:");
    attempt("getRemote persistence 5", function():void { SharedObject.getRemote("r", null, 5); });
    attempt("getRemote of an http path", function():void { SharedObject.getRemote("r", "http://127.0.0.1/app"); });
    var a:SharedObject = SharedObject.getRemote("same", "rtmp://127.0.0.1/app");
    trace("  same arguments give the same object: " + (a == SharedObject.getRemote("SAME", "rtmp://127.0.0.1/APP")));
    trace("  other persistence, other object: " + (a != SharedObject.getRemote("same", "rtmp://127.0.0.1/app", true)));
    trace("  objectEncoding without a connection: " + a.objectEncoding);
    attempt("objectEncoding = 0", function():void { a.objectEncoding = 0; });
    attempt("flush", function():void { a.flush(); });
    attempt("connect(null)", function():void { a.connect(null); });
    var local:NetConnection = new NetConnection();
    local.connect(null);
    attempt("connect to a local connection", function():void { a.connect(local); });
    attempt("send while not connected", function():void { a.send("echo", 1); });
    var c:NetConnection = new NetConnection();
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var other:SharedObject = SharedObject.getRemote("mismatch", "rtmp://127.0.0.1:" + port + "/elsewhere");
      other.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
        trace("  status " + s.info.code + " " + s.info.level);
      });
      attempt("connect with another path", function():void { other.connect(c); });
      c.close();
      nextStep();
    });
    c.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function run(encoding:uint):void {
    trace("AMF" + encoding + ":");
    syncs = 0;
    nc = new NetConnection();
    nc.objectEncoding = encoding;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") start(encoding);
      else if (e.info.code == "NetConnection.Connect.Closed") nextStep();
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function start(encoding:uint):void {
    so = SharedObject.getRemote("room" + encoding, nc.uri, false);
    if (encoding == 0) first = so;
    current = so;
    var client:Object = {};
    var s:SharedObject = so;
    client.onEcho = function(...args):void {
      trace("  onEcho(" + args.join(", ") + ")");
      if (args[0] == "after garbage") s.send("Close");
      else if (args[0] == "after Close") {
        delete s.data.fresh;
        trace("  deleted fresh");
      }
    };
    client.Close = function():void { trace("  the reserved Close was called"); };
    so.client = client;
    so.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  so status " + e.info.code + " " + e.info.level);
    });
    so.addEventListener(SyncEvent.SYNC, onSync);
    so.connect(nc);
    trace("  objectEncoding follows the connection: " + so.objectEncoding);
    // Held until the server has answered "use", then lost to its clear.
    so.data.early = 1;
  }

  // The object closed earlier connects again on a new connection and gets
  // the server's slots as they are now; a connection that the server drops
  // leaves it unconnected.
  private function reconnect():void {
    trace("again:");
    var c:NetConnection = new NetConnection();
    c.objectEncoding = 0;
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") {
        var s:SharedObject = SharedObject.getRemote("room0", c.uri, false);
        current = s;
        trace("  the same object: " + (s == first));
        s.removeEventListener(SyncEvent.SYNC, onSync);
        s.addEventListener(SyncEvent.SYNC, function(e:SyncEvent):void {
          trace("  sync: " + describe(e.changeList, false));
          // null asks the server to remove the slot; its success removes
          // the property here.
          if (!("pushed" in s.data)) s.send("drop");
          else {
            s.setProperty("pushed", null);
            // The object still sends nothing by itself (fps 0 from before):
            // a negative rate returns to once a frame and sends at once.
            s.fps = -1;
          }
        });
        s.connect(c, "again=1");
      } else if (e.info.code == "NetConnection.Connect.Closed") {
        attempt("send after the server dropped the connection", function():void { first.send("echo", 1); });
        first.data.count = 7;
        nextStep();
      }
    });
    c.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private var first:SharedObject;

  private function onSync(e:SyncEvent):void {
    syncs++;
    trace("  sync " + syncs + ": " + describe(e.changeList, syncs != 1));
    switch (syncs) {
    case 1:
      trace("  early after the first sync: " + so.data.early);
      so.setProperty("count", 2);
      // The same value: not sent.
      so.setProperty("greeting", "hello");
      so.data.fresh = "new";
      so.data.fresh = "newer";
      so.setProperty("locked", "mine");
      break;
    case 2:
      so.send("push");
      break;
    case 3:
      so.send("echo", "a", 5, [1, 2]);
      so.send("garbage");
      break;
    case 4:
      // No automatic sends at 0 updates per second: close forces the
      // change out before "release".
      so.fps = 0;
      so.data.count = 5;
      var c:NetConnection = nc;
      var s:SharedObject = so;
      var frames:int = 0;
      var wait:Function = function(e:Event):void {
        if (++frames < 4) return;
        removeEventListener(Event.ENTER_FRAME, wait);
        c.call("soLog", new Responder(function(log:String):void {
          trace("  after four frames at fps 0 the peer saw: " + log);
          s.close();
          trace("  closed: data count " + s.data.count);
          s.data.count = 99;
          c.call("soLog", new Responder(function(log:String):void {
            trace("  the peer saw events: " + log);
            c.close();
          }));
        }));
      };
      addEventListener(Event.ENTER_FRAME, wait);
      break;
    }
  }
}
}
