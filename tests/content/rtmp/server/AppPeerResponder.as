package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Responders against the application peer: which function an answer
// reaches, what it is called with, and where the error of a function that
// throws goes (the uncaught errors of the content that made the responder;
// the connection goes on).
public class AppPeerResponder extends Sprite {
  private var nc:NetConnection;
  private var cases:Array;

  public function AppPeerResponder() {
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
      e.preventDefault();
      var err:Object = e.error;
      trace("  uncaught: " + (err is Error ? (err as Error).message + " " + (err as Error).errorID : String(err)));
    });
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
        trace("status " + s.info.code);
        if (s.info.code == "NetConnection.Connect.Success") next();
        if (s.info.code == "NetConnection.Connect.Closed") trace("done");
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
    var self:Object = this;
    function shown(args:Array):String { return args.length + " argument" + (args.length == 1 ? "" : "s") + " (" + args.join(",") + ")"; }
    cases = [
      ["result function", "add", new Responder(function(...args):void { trace("  result: " + shown(args)); })],
      ["result function that throws", "add", new Responder(function(r:*):void { throw new Error("result threw " + r, 1234); })],
      ["status function that throws", "fail", new Responder(null, function(info:Object):void { throw "status threw " + info.code; })],
      ["status only, a result", "add", new Responder(null, function(info:Object):void { trace("  status called"); })],
      ["null functions, a result", "add", new Responder(null, null)],
      ["status function", "fail", new Responder(function(r:*):void { trace("  result called"); },
                                                function(...args):void { trace("  status: " + args.length + " " + args[0].code + " " + args[0].level); })],
    ];
  }

  private function next():void {
    if (cases.length == 0) {
      nc.close();
      return;
    }
    var c:Array = cases.shift();
    trace(c[0] + ":");
    nc.call(c[1], c[2], 1, 2);
    // The peer answers in order: "where" comes back after the case's answer.
    nc.call("where", new Responder(function(r:*):void { next(); }));
  }
}
}
