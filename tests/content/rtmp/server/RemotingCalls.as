package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.registerClassAlias;
import tevix.utils.setTimeout;

// Remoting over HTTP against the loopback gateway: batched calls, headers,
// typed objects, AMF3, error answers and the statuses of failed and damaged
// answers. The gateway checks the layout of every request it is sent.
public class RemotingCalls extends Sprite {
  private var gateway:String;
  private var steps:Array;
  private var waiting:int = 0;

  public function RemotingCalls() {
    registerClassAlias("remote.Point", RemotingPoint);
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      gateway = "http://127.0.0.1:" + String(l.data);
      steps = [batch, headers, mustUnderstand, typedAndErrors, amf3, throwing, httpFailures, closedPort, idleGateway, lateAnswer,
               damaged, reconnect];
      next();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function next():void {
    if (steps.length == 0) { trace("done"); return; }
    var f:Function = steps.shift();
    f();
  }

  // Counts the answers a step waits for; the step after it starts when all
  // came (a status of level "error" counts as one too).
  private function expect(n:int):void { waiting = n; }
  private function got():void { if (--waiting == 0) setTimeout(next, 1); }

  private function open(path:String, encoding:uint = 0):NetConnection {
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = encoding;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var i:Object = e.info;
      trace("  status " + i.code + " " + i.level + (i.description ? " (" + i.description + ")" : "") +
            (i.details ? " details " + i.details.replace(/:[0-9]+/, ":PORT") : ""));
      got();
    });
    nc.connect(gateway + path);
    return nc;
  }

  private function responder(label:String):Responder {
    return new Responder(function(r:*):void { trace("  " + label + " result " + r); got(); },
                         function(s:*):void { trace("  " + label + " status " + s.code + " " + s.level); got(); });
  }

  private function batch():void {
    trace("three calls in one frame");
    var nc:NetConnection = open("/gateway");
    trace("  connected " + nc.connected);
    expect(5);
    nc.call("add", responder("add(1, 2)"), 1, 2);
    nc.call("batch", responder("bodies in the packet"));
    nc.call("add", responder("add(\"a\", \"b\")"), "a", "b");
    nc.call("add", null, 5, 6);
    // Arrays of index keys go as strict arrays inside objects too.
    nc.call("shape", responder("arrays inside objects"), {list: [1, 2], inner: {deeper: [[3], "x"], rows: [{cells: []}]}});
    nc.call("nothing", responder("unknown method"));
  }

  private function headers():void {
    trace("headers");
    var nc:NetConnection = open("/gateway");
    nc.client = {serverNote: function(v:*):void { trace("  client.serverNote(" + v + ")"); },
                 pushed: function(v:*):void { trace("  client.pushed(" + v + ")"); }};
    nc.addHeader("Credentials", false, {userid: "u", password: "p"});
    nc.addHeader("credentials", true, {userid: "v"});
    nc.addHeader("Gone", false, "soon");
    nc.addHeader("GONE");
    nc.addHeader("Extra", false, 7);
    expect(3);
    nc.call("headers", responder("headers seen"));
    nc.call("note", responder("note"));
    nc.call("toClient", responder("toClient"));
  }

  // A header the client must understand but has no method for ends the
  // answer: its bodies are not delivered.
  private function mustUnderstand():void {
    trace("a header the client must understand");
    var nc:NetConnection = open("/gateway");
    expect(1);
    nc.call("mustKnow", responder("mustKnow"));
  }

  private function typedAndErrors():void {
    trace("typed objects and error answers");
    var nc:NetConnection = open("/gateway");
    expect(4);
    nc.call("point", new Responder(function(p:*):void {
      trace("  point is RemotingPoint " + (p is RemotingPoint) + " x " + p.x + " y " + p.y);
      got();
    }));
    nc.call("nested", new Responder(function(o:*):void {
      trace("  nested list " + (o.list is Array) + " " + o.list.length + " [" + o.list + "], rows " + o.rows.length +
            " cells " + o.rows[0].cells + " / " + o.rows[1].cells.length + ", empty " + (o.empty is Array) + " " +
            o.empty.length + ", after " + o.after);
      got();
    }));
    nc.call("fail", responder("fail"));
    // No status function: the error becomes the connection's status.
    nc.call("fail", new Responder(function(r:*):void { trace("  never"); }));
  }

  private function amf3():void {
    trace("object encoding 3");
    var nc:NetConnection = open("/gateway", 3);
    var p:RemotingPoint = new RemotingPoint();
    p.x = 3;
    p.y = 4;
    expect(2);
    nc.call("echo3", new Responder(function(r:*):void {
      trace("  echo3 is RemotingPoint " + (r is RemotingPoint) + " x " + r.x + " y " + r.y);
      got();
    }), p);
    nc.call("add", responder("amf3 add(2, 3)"), 2, 3);
  }

  // A result function that throws: the error goes to the uncaught errors of
  // the movie that made the responder, and the next answer still arrives.
  private function throwing():void {
    trace("a result function that throws");
    var nc:NetConnection = open("/gateway");
    var heard:Function = function(e:UncaughtErrorEvent):void {
      e.preventDefault();
      loaderInfo.uncaughtErrorEvents.removeEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, heard);
      trace("  uncaught " + (e.error as Error).errorID + " " + (e.error as Error).message);
      got();
    };
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, heard);
    expect(3);
    nc.call("add", new Responder(function(r:*):void {
      trace("  result " + r + ", throwing");
      got();
      throw new Error("thrown by the result function", 77);
    }), 1, 1);
    nc.call("add", responder("after the throw"), 3, 4);
  }

  private function httpFailures():void {
    trace("HTTP failures");
    expect(1);
    open("/status500").call("add", responder("500"), 1, 1);
  }

  private function closedPort():void {
    expect(1);
    var dead:NetConnection = new NetConnection();
    dead.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  closed port: " + e.info.code + " " + e.info.level + " (" + e.info.description + ")");
      got();
    });
    dead.connect("http://127.0.0.1:9/nobody");
    dead.call("add", responder("closed port"), 1, 1);
  }

  // A gateway that stays silent past the connection's idle time-out fails
  // the call; without a time-out the call waits for the late answer.
  private function idleGateway():void {
    trace("a silent gateway");
    expect(1);
    var impatient:NetConnection = open("/stall/4000");
    impatient.httpIdleTimeout = 300;
    impatient.call("add", responder("past the idle time-out"), 1, 1);
  }

  private function lateAnswer():void {
    expect(1);
    open("/stall/700").call("add", responder("no idle time-out"), 2, 2);
  }

  private function damaged():void {
    trace("damaged answers");
    var kinds:Array = ["version", "truncated", "short", "hugecount", "hugearray", "hugeheaders", "deep", "badid"];
    var left:int = kinds.length;
    var done:Function = function():void { if (--left == 0) setTimeout(next, 1); };
    var run:Function = function():void {
      if (kinds.length == 0) return;
      var kind:String = kinds.shift();
      trace(" " + kind);
      var nc:NetConnection = new NetConnection();
      nc.objectEncoding = 0;
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        trace("  status " + e.info.code + " " + e.info.level);
      });
      nc.connect(gateway + "/bad/" + kind);
      nc.call("any", new Responder(function(r:*):void { trace("  result " + (r is Array ? "array of " + r.length : r)); },
                                   function(s:*):void { trace("  responder status " + s); }));
      nc.call("any", new Responder(function(r:*):void { trace("  second result " + r); }));
      // Each answer is given time to arrive before the next kind goes out.
      setTimeout(function():void { run(); done(); }, 300);
    };
    run();
  }

  private function reconnect():void {
    trace("connecting again");
    var nc:NetConnection = open("/gateway");
    expect(2);
    nc.call("add", responder("before the reconnect"), 10, 20);
    nc.connect(gateway + "/gateway");
    trace("  connected " + nc.connected + " uri " + nc.uri.replace(/:[0-9]+/, ":PORT"));
  }
}
}

class RemotingPoint {
  public var x:Number;
  public var y:Number;
}
