package {
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// The device's network changes while the application listens and two
// connections are up (the test adds an address to an interface of its
// network namespace once the movie traces "ready"): the native application
// hears "networkChange"; both connections hear
// NetConnection.Connect.NetworkChange; the direct one then closes, the one
// over an HTTP tunnel stays connected and still answers a call. The
// connections' lines are traced at the end, each in its own order.
public class NetworkChange extends Sprite {
  private var ports:Object = {};
  private var direct:NetConnection, tunnel:NetConnection;
  private var up:int = 0;
  private var changes:int = 0;
  private var directLines:Array = [], tunnelLines:Array = [];
  private var directDone:Boolean = false, tunnelDone:Boolean = false;

  public function NetworkChange() {
    var app:NativeApplication = NativeApplication.nativeApplication;
    var onChange:Function = function(e:Event):void {
      // One change may come with more than one notice.
      if (++changes == 1)
        trace("application: " + e.type + " bubbles " + e.bubbles + " cancelable " + e.cancelable +
              " target " + (e.target == app));
    };
    // The same listener twice is one listener; removing a second one
    // leaves the first.
    var other:Function = function(e:Event):void {};
    app.addEventListener(Event.NETWORK_CHANGE, onChange);
    app.addEventListener(Event.NETWORK_CHANGE, onChange);
    app.addEventListener(Event.NETWORK_CHANGE, other);
    app.removeEventListener(Event.NETWORK_CHANGE, other);
    trace("listening: " + app.hasEventListener(Event.NETWORK_CHANGE));
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f.length == 2) ports[f[0]] = f[1];
      }
      direct = connect("rtmp://127.0.0.1:" + ports["app"] + "/app", directLines, function():void {});
      tunnel = connect("rtmpt://127.0.0.1:" + ports["ok"] + "/app", tunnelLines, function():void {
        tunnel.call("add", new Responder(function(sum:*):void {
          tunnelLines.push("add(1, 2) = " + sum + ", connected " + tunnel.connected);
          tunnelDone = true;
          finish();
        }), 1, 2);
      });
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect(uri:String, lines:Array, changed:Function):NetConnection {
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    var seen:int = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetConnection.Connect.NetworkChange" && ++seen > 1) return;
      lines.push(code + " (" + e.info.level + "), connected " + nc.connected);
      if (code == "NetConnection.Connect.Success") {
        if (++up == 2) trace("ready");
      } else if (code == "NetConnection.Connect.NetworkChange") {
        changed();
      } else if (code == "NetConnection.Connect.Closed" || code == "NetConnection.Connect.Failed") {
        if (nc == direct) directDone = true;
        finish();
      }
    });
    nc.connect(uri);
    return nc;
  }

  private function finish():void {
    if (!directDone || !tunnelDone || direct == null) return;
    var d:NetConnection = direct;
    direct = null;
    trace("direct:");
    for each (var a:String in directLines) trace("  " + a);
    trace("tunnel:");
    for each (var b:String in tunnelLines) trace("  " + b);
    tunnel.close();
    trace("done");
  }
}
}
