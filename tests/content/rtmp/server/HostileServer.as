package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// NetConnection against a server that misbehaves, one way per port (see
// tests/net/rtmp/peers/rtmp_hostile_peer.py): bad handshake versions and
// short replies end in Connect.Failed; chunk size 0, unknown control types
// and over-long messages end the connection; odd control values, many chunk
// streams, deep and damaged AMF0 and floods of media on no stream leave it
// working (a call still answers); the runner checks the player's peak
// memory stays small. A refused connect ends in Connect.Failed once the
// server hangs up; a call made while connecting waits for the server's
// connect answer. The largest peer bandwidth a server can name leaves the
// connection working.
public class HostileServer extends Sprite {
  private var ports:Object = {};
  private var modes:Array = ["v6", "v2", "v0", "shorts1", "stall", "chunk0", "unknownctl", "toolong", "chunkbig",
                             "window0", "userctl", "streams", "deep", "badamf", "flood", "empties", "reject", "early",
                             "bigbw"];

  public function HostileServer() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(l.data).split("\n")) {
        var f:Array = line.split(" ");
        if (f.length == 2) ports[f[0]] = f[1];
      }
      next();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function next():void {
    if (modes.length == 0) {
      trace("done");
      return;
    }
    var mode:String = modes.shift();
    trace(mode + ":");
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    var ended:Boolean = false;
    var finish:Function = function():void {
      if (ended) return;
      ended = true;
      later(50, next);
    };
    var guard:Timer = new Timer(15000, 1);
    guard.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ended) return;
      trace("  no end after 15 s, connected " + nc.connected);
      nc.close();
      finish();
    });
    guard.start();
    nc.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e:AsyncErrorEvent):void {
      trace("  asyncError " + e.error);
    });
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var info:Object = e.info;
      trace("  status " + (info == null ? "(no info)" : info.code + " " + info.level) + " connected " + nc.connected +
            (info != null && info.description ? " (" + info.description + ")" : ""));
      if (info == null) return;
      if (info.code == "NetConnection.Connect.Success") {
        var call:Function = function():void {
          nc.call("add", new Responder(function(sum:*):void {
            trace("  add(1, 2) = " + sum);
            nc.close();
          }), 1, 2);
        };
        if (mode == "deep" || mode == "badamf" || mode == "flood" || mode == "empties" || mode == "early") return;
        call();
      } else if (String(info.code).indexOf("Peer.After") == 0) {
        nc.call("add", new Responder(function(sum:*):void {
          trace("  add(1, 2) = " + sum);
          nc.close();
        }), 1, 2);
      } else if (info.code == "NetConnection.Connect.Failed" || info.code == "NetConnection.Connect.Closed") {
        guard.stop();
        finish();
      }
    });
    nc.connect("rtmp://127.0.0.1:" + ports[mode] + "/app");
    if (mode == "early") {
      // Made before the server answered connect: it waits for the answer.
      nc.call("add", new Responder(function(sum:*):void {
        trace("  add(1, 2) made while connecting = " + sum);
        nc.close();
      }), 1, 2);
    }
    if (mode == "stall") {
      later(1000, function():void {
        trace("  close() while the handshake waits, connected " + nc.connected);
        nc.close();
        later(500, finish);
      });
    }
  }
}
}
