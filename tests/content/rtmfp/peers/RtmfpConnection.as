package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// A connection through the rendezvous server: its status codes, the
// identities it reports, calls with results and errors, hostile datagrams
// from the server, the server closing the session, a refused connect, a
// connection without a server, and close.
public class RtmfpConnection extends Sprite {
  private var port:String;
  private var nc:NetConnection;
  private var steps:Array;

  public function RtmfpConnection() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      steps = [connected, amf3Calls, rejected, serverless];
      nextStep();
    });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function later(f:Function):void {
    var t:Timer = new Timer(50, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function open(uri:String, onStatus:Function, encoding:uint = 0):NetConnection {
    var c:NetConnection = new NetConnection();
    c.objectEncoding = encoding;
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level + " connected " + c.connected);
      onStatus(e.info.code);
    });
    c.connect(uri);
    return c;
  }

  private function call(name:String, arg:*, then:Function):void {
    nc.call(name, new Responder(function(r:*):void { then(r); },
                                function(info:Object):void { trace("  " + name + " failed: " + info.code); then(null); }), arg);
  }

  private static function hex64(s:String):Boolean { return s != null && /^[0-9a-f]{64}$/.test(s); }

  private function connected():void {
    trace("through the server:");
    nc = open("rtmfp://127.0.0.1:" + port + "/app", function(code:String):void {
      if (code == "NetConnection.Connect.Success") {
        trace("  protocol " + nc.protocol + ", uri " + (nc.uri.indexOf("rtmfp://127.0.0.1:") == 0));
        trace("  nearID is 64 hex digits: " + hex64(nc.nearID) + ", farID: " + hex64(nc.farID));
        trace("  nonces are 64 hex digits: " + hex64(nc.nearNonce) + " " + hex64(nc.farNonce) +
              ", and differ: " + (nc.nearNonce != nc.farNonce));
        trace("  unconnected peer streams: " + nc.unconnectedPeerStreams.length);
        call("myPeerID", null, function(id:*):void {
          trace("  the server knows us by our nearID: " + (id == nc.nearID));
          call("peerInfo", null, function(r:*):void { trace("  the addresses we told the server: " + r); });
          call("echo", "round trip", function(r:*):void {
            trace("  echo: " + r);
            var big:String = "";
            for (var i:int = 0; i < 3000; i++) big += String.fromCharCode(65 + i % 26);
            call("echo", big, function(r:*):void {
              trace("  echo of 3000 characters in fragments: " + (r == big));
              call("noSuchMethod", 1, function(r:*):void {
                call("hostile", null, function(r:*):void {
                  trace("  hostile datagrams sent: " + r);
                  call("echo", "still here", function(r:*):void {
                    trace("  echo after them: " + r + ", connected " + nc.connected);
                    call("report", null, function(r:*):void {
                      trace("  the server's verdict on our wire forms: " + r);
                      keepalive();
                    });
                  });
                });
              });
            });
          });
        });
      } else if (code == "NetConnection.Connect.Closed") {
        later(nextStep);
      }
    });
  }

  private function amf3Calls():void {
    trace("object encoding 3:");
    nc = open("rtmfp://127.0.0.1:" + port + "/app", function(code:String):void {
      if (code == "NetConnection.Connect.Success") {
        call("echo", "three", function(r:*):void {
          trace("  echo: " + r);
          later(function():void { nc.close(); });
        });
      } else if (code == "NetConnection.Connect.Closed") {
        later(nextStep);
      }
    }, 3);
  }

  // The server asked for keepalives after 1 s of silence, which the
  // connection raises to its floor of 5 s: 7 s of silence bring one ping.
  private function keepalive():void {
    call("pingCount", null, function(r:*):void {
      var t:Timer = new Timer(7000, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        call("pingCount", null, function(n:*):void {
          trace("  keepalive pings in 7 s of silence: " + (n >= 1 && n <= 2 ? "one" : n));
          // An address change: the session pings the server at once.
          call("addressChange", null, function(r:*):void {
            call("pingCount", null, function(n:*):void {
              trace("  pings after the address change: " + n);
              nc.call("closeMe", null);
            });
          });
        });
      });
      t.start();
    });
  }

  private function rejected():void {
    trace("a refused connect:");
    var done:Boolean = false;
    nc = open("rtmfp://127.0.0.1:" + port + "/reject", function(code:String):void {
      if (!done && code != "NetConnection.Connect.Success") {
        done = true;
        later(nextStep);
      }
    });
  }

  private function serverless():void {
    trace("without a server:");
    var c:NetConnection = null;
    c = open("rtmfp:", function(code:String):void {
      if (code == "NetConnection.Connect.Success") {
        trace("  protocol " + c.protocol + ", nearID " + hex64(c.nearID) + ", farID '" + c.farID + "'");
        later(function():void { c.close(); });
      } else if (code == "NetConnection.Connect.Closed") {
        later(nextStep);
      }
    });
    trace("  connected right after connect(): " + c.connected);
  }
}
}
