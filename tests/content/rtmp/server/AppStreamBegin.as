package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.events.TimerEvent;
import tevix.utils.Timer;

// The server's stream begin and end events, and whether a second play on a
// playing stream starts afresh, from the application peer:
// - the end of the stream (user control 1) and a dry stream (2) let what
//   is buffered play out although it is shorter than the buffer time
//   (Buffer.Full with one second buffered, then Buffer.Empty);
// - a stream begin while a stream plays drops what it buffered: the clock
//   takes the time of what follows (60 s), only the new two seconds are
//   buffered;
// - a stream begin that answers the resume ("pause" false) of a paused
//   buffered recorded play keeps the buffer;
// - a second play appends (keeps what is buffered) on a playing stream,
//   unless it asks for a reset, or the stream plays a recorded stream from
//   a buffer and the play names no reset flag.
public class AppStreamBegin extends Sprite {
  private var nc:NetConnection;

  public function AppStreamBegin() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") ends(["ending", "drying"]);
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private static function near(a:Number, b:Number):Boolean { return Math.abs(a - b) < 0.35; }

  // Calls then() once the peer has answered everything sent before.
  private function synced(then:Function):void {
    nc.call("streamLog", new Responder(function(text:String):void { later(300, then); }));
  }

  // Waits for f() to hold, at most 10 s; then(true or false).
  private static function until(f:Function, then:Function, tries:int = 0):void {
    if (f() || tries >= 100) {
      then(f());
      return;
    }
    later(100, function():void { until(f, then, tries + 1); });
  }

  private function ends(names:Array):void {
    if (names.length == 0) {
      restarting();
      return;
    }
    var name:String = names.shift();
    var s:NetStream = new NetStream(nc);
    var full:Boolean = false, over:Boolean = false;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (over) return;
      if (code == "NetStream.Buffer.Full" && !full) {
        full = true;
        trace(name + ": Buffer.Full with a second buffered: " + near(s.bufferLength, 1));
      } else if (code == "NetStream.Buffer.Empty" && full) {
        over = true;
        trace(name + ": Buffer.Empty after playing it out: " + (s.time > 0.5));
        s.close();
        ends(names);
      } else if (code == "NetStream.Play.Start") {
        trace(name + ": " + code);
      }
    });
    s.bufferTime = 5;
    s.play(name);
    later(10000, function():void {
      if (over) return;
      over = true;
      trace(name + ": no end after 10 s (full " + full + ", buffered " + s.bufferLength + ")");
      s.close();
      ends(names);
    });
  }

  private function restarting():void {
    var s:NetStream = new NetStream(nc);
    s.bufferTime = 10;
    s.play("restarting");
    synced(function():void {
      until(function():Boolean { return s.bufferLength > 0; }, function(ok:Boolean):void {
        trace("restarting: buffered only what came after the stream begin: " + near(s.bufferLength, 1.9) +
              ", time from it: " + (s.time >= 59.9));
        s.close();
        resuming();
      });
    });
  }

  private function resuming():void {
    var s:NetStream = new NetStream(nc);
    var step:int = 0;
    s.maxPauseBufferTime = 1;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Buffer.Full" || step != 0) return;
      step = 1;
      s.pause();
      // The pause goes to the server once a frame sees the buffer over
      // the pause limit.
      paused(function():void {
        var before:Number = s.bufferLength;
        s.resume();
        synced(function():void {
          trace("recordedresuming: buffer kept over the stream begin of the resume: " +
                (before > 15 && s.bufferLength > 15));
          nc.call("streamLog", new Responder(function(text:String):void {
            for each (var line:String in text.split("\n"))
              if (line.indexOf(" pause") >= 0) trace("  " + line.replace(/ [0-9.]+$/, " <time>"));
            s.close();
            appends([["live", ["quiet"], true], ["live", ["quiet", -2, -1, true], false],
                     ["recordedA", ["quiet"], false], ["recordedB", ["quiet", 0, -1, false], true]]);
          }));
        });
      });
    });
    s.bufferTime = 2;
    s.play("recordedresuming");
  }

  // Calls then() once the peer has heard "pause" true (at most 10 s).
  private function paused(then:Function, tries:int = 0):void {
    nc.call("streamLog", new Responder(function(text:String):void {
      if (text.indexOf(" pause True") >= 0 || tries >= 50) then();
      else later(200, function():void { paused(then, tries + 1); });
    }));
  }

  private function appends(cases:Array):void {
    if (cases.length == 0) {
      nc.close();
      trace("done");
      return;
    }
    var c:Array = cases.shift();
    var s:NetStream = new NetStream(nc);
    var starts:int = 0;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start") starts++;
    });
    s.bufferTime = 30;
    s.play(c[0]);
    var all:Number = c[0] == "live" ? 4.9 : 19.9;
    until(function():Boolean { return near(s.bufferLength, all); }, function(ok:Boolean):void {
      s.play.apply(s, c[1]);
      synced(function():void {
        var kept:Boolean = near(s.bufferLength, all);
        trace("play " + c[1].join(",") + " on " + c[0] + ": " + (kept ? "kept" : "afresh") +
              (kept == c[2] ? "" : " (WRONG)") + ", starts " + starts);
        s.close();
        appends(cases);
      });
    });
  }
}
}
