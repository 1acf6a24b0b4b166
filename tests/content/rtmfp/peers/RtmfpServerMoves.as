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

// The server's address changes while connected (its old socket closes, as
// when a NAT maps it anew): the connection probes the new address, follows
// it once the probe is answered from there, and its calls go on.
public class RtmfpServerMoves extends Sprite {
  private var nc:NetConnection;

  public function RtmfpServerMoves() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { connect(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  // A call whose answer is traced, or "no answer" after 20 s.
  private function call(name:String, arg:*, then:Function):void {
    var answered:Boolean = false;
    var t:Timer = new Timer(20000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (!answered) { answered = true; then("no answer"); }
    });
    t.start();
    nc.call(name, new Responder(function(r:*):void {
      if (!answered) { answered = true; t.stop(); then(r); }
    }, function(info:Object):void {
      if (!answered) { answered = true; t.stop(); then(info.code); }
    }), arg);
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  // The server moves; the calls after it are answered from where it is now.
  private function move(when:String, then:Function):void {
    call("moveAddress", null, function(r:*):void {
      trace("the server moved " + when + ": " + r);
      call("echo", "after the move", function(r:*):void {
        trace("echo: " + r + ", connected " + nc.connected);
        call("echo", "and again", function(r:*):void {
          trace("echo: " + r);
          call("mobilityPings", null, function(n:*):void {
            trace("address probes of the new address: " + (n >= 1 && n <= 2 ? "one" : n));
            then();
          });
        });
      });
    });
  }

  private function connect(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") {
        call("echo", "before the move", function(r:*):void {
          trace("echo: " + r);
          // Probes go out at most once a second of the connection's clock:
          // a move in its first second (at once), then one 1.5 s later.
          move("at once", function():void {
            later(1500, function():void { move("1.5 s later", function():void {
              call("report", null, function(r:*):void {
                trace("the server's verdict on our wire forms: " + r);
                nc.close();
              });
            }); });
          });
        });
      } else if (e.info.code == "NetConnection.Connect.Closed") {
        trace("done");
      }
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }
}
}
