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
import tevix.utils.Timer;

// What a stream tells the server of its buffer time, pauses and seeks,
// read back from the application peer's logs (streamLog, and controlLog
// for the SetBufferLength events, user control 3, which come on the
// control chunk stream with stream id 0):
// - a buffer time set before the server gave the stream its id goes once
//   the id is known, each change after it at once, the same value again
//   not; a stream the server says is recorded and that had no buffer time
//   tells its new 2 s;
// - a stream that plays nothing sends pause, resume, togglePause and seek
//   as they were called ("pause" with true, false or undefined and the
//   stream time, "seek" in milliseconds); resumed or seeked, it plays what
//   the server sends from then on;
// - a seek to a negative time goes to the server (and its start is told);
// - a live stream without a buffer sends its pauses with the call's own
//   flag and the stream time (not the end of what it holds), also a pause
//   that changes nothing;
// - a recorded stream with a buffer shows its pauses itself: a second pause
//   sends "pauseRaw" again and is told again; a resume of a stream that is
//   not paused sends "pause" false from where the buffer ends and tells
//   Unpause.Notify; a resume after the server was told to stop (the buffer
//   held what a pause may keep) tells NetStream.Play.Start behind the
//   Unpause.Notify.
public class AppStreamCommandsSent extends Sprite {
  private var nc:NetConnection;
  private var seen:int = 0;

  public function AppStreamCommandsSent() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.objectEncoding = 0;
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") bufferTimes();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/streams");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  // The stream commands that reached the peer since the last look; each
  // pause's time, when it is `time` (NaN: none), is shown as "<time>".
  private function log(time:Number, then:Function):void {
    nc.call("streamLog", new Responder(function(text:String):void {
      var lines:Array = text.split("\n");
      for (var i:int = seen; i < lines.length; i++) {
        var line:String = lines[i];
        var m:Array = line.match(/ (-?[0-9.]+)$/);
        if (m && line.indexOf(" pause ") > 0 && Math.abs(Number(m[1]) - time) < 0.5)
          line = line.substr(0, line.length - m[0].length) + " <time>";
        trace("  " + line);
      }
      seen = lines.length;
      then();
    }));
  }

  private function controlLog(then:Function):void {
    nc.call("controlLog", new Responder(function(text:String):void {
      trace("  SetBufferLength: " + text.split("\n").join(", "));
      then();
    }));
  }

  private function bufferTimes():void {
    var a:NetStream = new NetStream(nc);
    a.bufferTime = 1.5;
    later(300, function():void {
      a.bufferTime = 1.5;
      a.bufferTime = 0;
      a.bufferTime = 3;
      var b:NetStream = new NetStream(nc);
      b.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetStream.Play.Start") return;
        later(300, function():void {
          trace("recorded stream's buffer time " + b.bufferTime);
          controlLog(function():void {
            log(NaN, function():void {
              b.close();
              idle();
            });
          });
        });
      });
      later(300, function():void { b.play("recorded-short"); });
    });
  }

  private function idle():void {
    var c:NetStream = new NetStream(nc);
    var d:NetStream = new NetStream(nc);
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("idle stream " + e.info.code + (e.info.description ? " (" + e.info.description + ")" : ""));
    });
    later(300, function():void {
      c.pause();
      c.resume();
      trace("resumed, time " + c.time);
      c.togglePause();
      c.togglePause();
      c.seek(-1);
      d.seek(2);
      later(300, function():void {
        log(NaN, function():void {
          c.close();
          d.close();
          live();
        });
      });
    });
  }

  private function live():void {
    var s:NetStream = new NetStream(nc);
    var started:Boolean = false;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start" || started) return;
      started = true;
      later(600, function():void {
        var t:Number = s.time * 1000;
        trace("live: time " + (t > 0 ? "runs" : "0"));
        s.pause();
        s.pause();
        s.togglePause();
        later(300, function():void {
          log(t, function():void {
            s.close();
            recorded();
          });
        });
      });
    });
    s.play("live");
  }

  private function recorded():void {
    var r:NetStream = new NetStream(nc);
    r.bufferTime = 2;
    var full:Boolean = false;
    r.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code.indexOf("Buffer") < 0) trace("recorded: " + code);
      if (code != "NetStream.Buffer.Full" || full) return;
      full = true;
      wholeClip(r, function():void {
        r.pause();
        r.pause();
        r.resume();
        r.resume();
        // Paused with at most 1 s kept: the buffer holds more, so the
        // next frame tells the server to stop ("pause").
        r.maxPauseBufferTime = 1;
        r.pause();
        later(400, function():void {
          r.resume();
          later(300, function():void {
            log(NaN, function():void {
              r.close();
              controlLog(function():void { trace("done"); });
            });
          });
        });
      });
    });
    r.play("recorded-clip");
  }

  // Once the twenty seconds of the clip are in.
  private static function wholeClip(r:NetStream, then:Function):void {
    if (r.time + r.bufferLength >= 19.8) {
      then();
      return;
    }
    later(50, function():void { wholeClip(r, then); });
  }
}
}
