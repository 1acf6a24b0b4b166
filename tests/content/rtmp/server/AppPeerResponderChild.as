package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.NetStatusEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;

// Responders made by a child movie (this movie loaded again, in a domain of
// its own) and used by the parent's connection against the application
// peer: a function that throws reports to the uncaught errors of the child
// that made the responder (at the target: phase 2), from where the event
// bubbles to the parent's (phase 3), whose connection made the call; the
// connection goes on. The reverse (the child's connection answering the
// parent's responder) reports to the parent alone.
public class AppPeerResponderChild extends Sprite {
  // The child's responders, read by the parent.
  public var made:Array;
  // The child's own connection, given the parent's responders.
  public var callWith:Function;
  private var nc:NetConnection;
  private var cases:Array;
  private var port:String;

  public function AppPeerResponderChild() {
    var child:Boolean = loaderInfo.url.indexOf("?child") >= 0;
    var who:String = child ? "child" : "parent";
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
      e.preventDefault();
      var err:Object = e.error;
      trace("  " + who + " uncaught (phase " + e.eventPhase + "): " +
            (err is Error ? (err as Error).message + " " + (err as Error).errorID : String(err)));
    });
    if (child) {
      made = [
        ["child's result function that throws", "add", new Responder(function(r:*):void { throw new Error("child result threw " + r, 1234); })],
        ["child's status function that throws", "fail", new Responder(null, function(info:Object):void { throw "child status threw " + info.code; })],
        ["child's result function", "add", new Responder(function(r:*):void { trace("  child result: " + r); })],
      ];
      callWith = function(p:String, responders:Array, done:Function):void { run(p, responders, done); };
      return;
    }
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      var loader:Loader = new Loader();
      loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
        var c:Object = loader.content;
        run(port, c.made, function():void {
          c.callWith(port, [
            ["parent's result function that throws, on the child's connection", "add",
             new Responder(function(r:*):void { throw new Error("parent result threw " + r, 4321); })],
          ], function():void { trace("done"); });
        });
      });
      loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
        trace("child not loaded: " + e.text);
        trace("done");
      });
      loader.load(new URLRequest(loaderInfo.url + "?child"), new LoaderContext(false, new ApplicationDomain()));
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  // A connection of this movie, each case's call on it, then close.
  private function run(p:String, list:Array, done:Function):void {
    cases = list;
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
      trace("status " + s.info.code);
      if (s.info.code == "NetConnection.Connect.Success") next();
      if (s.info.code == "NetConnection.Connect.Closed") done();
    });
    nc.connect("rtmp://127.0.0.1:" + p + "/app");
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
