package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.System;
import tevix.utils.Timer;

// A server stream that script no longer reaches is closed and deleted on
// the server once it is collected: "closeStream" on the stream, then
// "deleteStream" with its id on the connection's own channel (AMF0 values,
// behind a zero byte in type 17 on an AMF3 connection). A stream that was
// played and closed goes that way too, also one closed by its own status
// handler (a closure that captured it); a stream still held is left alone
// until it is closed.
public class AppStreamsCollected extends Sprite {
  private var port:String;
  private var steps:Array;
  private var nc:NetConnection;
  private var kept:NetStream;
  private var tries:int;

  public function AppStreamsCollected() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      steps = [function():void { run(0); }, function():void { run(3); }];
      nextStep();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function run(encoding:uint):void {
    trace("AMF" + encoding + ":");
    nc = new NetConnection();
    nc.objectEncoding = encoding;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      // Ids 1 to 4 in the order of making.
      kept = new NetStream(nc);
      kept.play("kept");
      playThenClose();
      leaveIdle();
      closedByItsHandler();
      tries = 0;
      started = false;
      var t:Timer = new Timer(50);
      t.addEventListener(TimerEvent.TIMER, check);
      t.start();
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/streams");
  }

  // Each made in a function of its own, so no frame still holds it. The
  // played one is closed by the check once the server has started it.
  private var played:NetStream;
  private var started:Boolean = false;
  private function playThenClose():void {
    played = new NetStream(nc);
    played.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start") started = true;
    });
    played.play("played");
  }
  private function leaveIdle():void {
    new NetStream(nc);
  }
  // Its handler is a closure that captured it (and looks up a class from
  // inside the captured scope).
  private function closedByItsHandler():void {
    var s:NetStream = new NetStream(nc);
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start" && NetStream(e.target) == s) s.close();
    });
    s.play("handler");
  }

  private function check(e:TimerEvent):void {
    if (started && played != null) {
      played.close();
      played = null;
    }
    System.gc();
    tries++;
    var t:Timer = Timer(e.target);
    t.stop();
    nc.call("streamLog", new Responder(function(log:String):void {
      var lines:Array = log.split("\n");
      var deleted:int = 0;
      for each (var line:String in lines)
        if (line.indexOf("deleteStream") >= 0) deleted++;
      if (deleted < 3 && tries < 200) {
        t.start();
        return;
      }
      // What each stream got, in the order the peer took it.
      for (var id:int = 1; id <= 4; id++) {
        var got:Array = [];
        for each (var l:String in lines) {
          var f:Array = l.split(" ");
          if (f.length < 3) continue;
          if (int(f[0]) == id) got.push(f[1] + " " + f[2]);
          else if (f[0] == "0" && f[2] == "deleteStream" && int(f[3]) == id) got.push("(0) " + f[1] + " " + f[2]);
        }
        trace("  stream " + id + ": " + got.join(", "));
      }
      kept.close();
      kept = null;
      nc.close();
      nextStep();
    }));
  }
}
}
