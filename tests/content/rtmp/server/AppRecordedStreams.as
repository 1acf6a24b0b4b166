package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.events.TimerEvent;
import tevix.utils.Timer;

// Streams the server says are recorded (user control 4) against live ones,
// from the application peer (which sends five seconds of sound behind each
// Play.Start, twenty for a recorded one, and answers "pause" with
// Pause.Notify or Unpause.Notify):
// - a recorded stream played without a buffer gets a buffer of 2 s and is
//   not live; its pause and resume are shown by the stream itself and the
//   server's own notices of them are not shown; paused, it goes on
//   buffering ("pauseRaw") until it holds what a pause may keep, then asks
//   the server to stop ("pause");
// - a seek inside what is buffered is served from the buffer ("seekRaw" to
//   the server, "Seeking <ms>;client-inBufferSeek", the time at the target);
//   the seeks of one frame bring one seek notice naming the last target and
//   one new start, and, as the buffer was full, "NetStream.Buffer.Full";
//   with less than the buffer time left after a forward seek the server
//   is asked to send again ("startTransmit" with the pause state and where
//   the buffer ends), except while a play2 switch is pending; seeks outside
//   the buffer go to the server as "seek";
// - a live stream keeps its buffer time and the server's pause notices;
// - in-buffer seek is on only where the server announces it (0x40);
// - a play2 switch to a negative offset holds the play at the switch point
//   while the server has not made the switch (after it made one before).
public class AppRecordedStreams extends Sprite {
  private var base:String;
  private var nc:NetConnection;
  private var rec:NetStream;

  public function AppRecordedStreams() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      base = "rtmp://127.0.0.1:" + String(l.data) + "/";
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") recorded();
      });
      nc.connect(base + "seekable");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function statusLine(label:String, e:NetStatusEvent):String {
    var line:String = label + " " + e.info.code + " " + e.info.level;
    if (e.info.description) line += " (" + e.info.description + ")";
    return line;
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function log(then:Function):void {
    nc.call("streamLog", new Responder(function(text:String):void {
      for each (var line:String in text.split("\n")) trace("  " + line);
      then();
    }));
  }

  private function recorded():void {
    rec = new NetStream(nc);
    rec.inBufferSeek = true;
    var full:Boolean = false, seeking:Boolean = false;
    var unpauses:int = 0, seeksDone:Boolean = false;
    rec.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      // After the seeks served from the buffer (their one notice pass ends
      // with the full buffer's Buffer.Full), what the stream says no longer
      // counts.
      if (e.info.code == "NetStream.SeekStart.Notify" || seeksDone) return;
      trace(statusLine("recorded:", e));
      if (e.info.code == "NetStream.Play.Start" && !full)
        trace("  buffer time " + rec.bufferTime + ", live " + rec.info.isLive + ", in-buffer seek " + rec.inBufferSeek);
      if (e.info.code == "NetStream.Buffer.Full" && !full) {
        full = true;
        // Once all twenty seconds are in: paused, the stream goes on
        // buffering ("pauseRaw"); resumed, it plays on from the buffer.
        whenAllIn(function():void {
          rec.pause();
          rec.resume();
        });
      }
      if (e.info.code == "NetStream.Unpause.Notify" && ++unpauses == 1) {
        // Paused again, with at most 3 s kept on pause: the buffer holds
        // more, so the server is asked to stop ("pause"); the resume asks it
        // to send again from where the buffer ends.
        rec.maxPauseBufferTime = 3;
        rec.pause();
      }
      if (e.info.code == "NetStream.Pause.Notify" && unpauses == 1) rec.resume();
      // The server's answers come before the log's.
      if (e.info.code == "NetStream.Unpause.Notify" && unpauses == 2) log(seeks);
      if (e.info.code == "NetStream.Seek.Notify") seeking = true;
      if (e.info.code == "NetStream.Buffer.Full" && seeking) {
        seeking = false;
        seeksDone = true;
        log(live);
      }
    });
    rec.bufferTime = 0;
    rec.play("recorded-clip");
  }

  private function whenAllIn(f:Function):void {
    if (rec.time + rec.bufferLength >= 19.85) f();
    else later(20, function():void { whenAllIn(f); });
  }

  private function seeks():void {
    // Ahead inside the buffer (which holds up to 19.9 s), leaving less than
    // the buffer time; then past it, then back into what the seek ahead
    // passed over, which the back buffer keeps.
    rec.seek(18);
    trace("  time after the seek " + rec.time + ", buffered " + rec.bufferLength.toFixed(1));
    // While a switch is pending, a seek inside the buffer does not ask the
    // server to send again.
    rec.play2(options("unanswered", "switch", 25));
    rec.seek(19);
    rec.seek(30);
    rec.seek(0.1);
  }

  private function live():void {
    rec.close();
    var s:NetStream = new NetStream(nc);
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start") {
        trace(statusLine("live:", e));
        trace("  buffer time " + s.bufferTime + ", live " + s.info.isLive);
        s.pause();
      }
      if (e.info.code == "NetStream.Pause.Notify") {
        trace(statusLine("live:", e));
        s.close();
        otherServer();
      }
    });
    s.bufferTime = 1;
    s.play("live");
  }

  private function otherServer():void {
    var c:NetConnection = new NetConnection();
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var s:NetStream = new NetStream(c);
      s.bufferTime = 1;
      s.inBufferSeek = true;
      trace("in-buffer seek where the server does not announce it: " + s.inBufferSeek);
      c.close();
      switchHeld();
    });
    c.connect(base + "streams");
  }

  private static function options(name:String, transition:String, offset:Number):NetStreamPlayOptions {
    var o:NetStreamPlayOptions = new NetStreamPlayOptions();
    o.streamName = name;
    o.transition = transition;
    o.offset = offset;
    return o;
  }

  // A first switch the server makes; then a switch it does not make: the
  // play stops at the switch point with sound still buffered past it.
  private function switchHeld():void {
    var s:NetStream = new NetStream(nc);
    var step:int = 0;
    var point:Number = -1;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Transition" && step == 0) {
        step = 1;
        s.play("live");
      } else if (e.info.code == "NetStream.Buffer.Full" && step == 1) {
        step = 2;
        var o:NetStreamPlayOptions = options("unanswered", "switch", -1);
        s.play2(o);
        point = s.time + Math.min(s.bufferLength, 3);
        watch(s, point, 0, -1, 0);
      }
    });
    s.bufferTime = 0.5;
    s.play2(options("first", "swap", -1));
  }

  // Waits until the time stands (a second without moving), at most 30 s.
  private function watch(s:NetStream, point:Number, tries:int, last:Number, still:int):void {
    later(100, function():void {
      var t:Number = s.time;
      still = t == last ? still + 1 : 0;
      if (still < 10 && tries < 300) {
        watch(s, point, tries + 1, t, still);
        return;
      }
      trace("held at the switch point: " + (Math.abs(t - point) < 0.25) + ", sound buffered past it: " + (s.bufferLength > 0.5));
      nc.close();
      trace("done");
    });
  }
}
}
