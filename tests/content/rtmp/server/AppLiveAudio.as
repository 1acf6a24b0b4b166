package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;
import tevix.utils.getTimer;

// Live sound without a buffer (bufferTime 0) from the application peer,
// each play on a connection of its own:
// - "live-burst": four seconds of sound at once, then sound at its pace.
//   The stream catches up (what arrives while it is far behind is dropped,
//   what it holds plays faster): six seconds later its time is within a
//   second of the newest sound the peer has sent, and not ahead of it. Its
//   live delay is what it holds: seconds of it a second after the burst,
//   less than one once it has caught up. What the live player holds is not
//   in the buffer length, which counts only what waits to be handed on:
//   about nothing, after the burst as later;
// - "live-short": 50 ms of sound at 1 s, less than the stream waits for
//   before it plays, and then the empty message that ends the sound: what
//   was held plays, and the time is that of its end;
// - "live-stop": three 50 ms messages at once and nothing after, not even
//   the empty message: the third brings what the stream holds to the
//   120 ms it waits for at first, and what it holds plays all the same,
//   the time that of the end of the last (150 ms);
// - "live-speex": speech through the jitter buffer, three messages lost:
//   the stream's time runs on with it;
// - "live-switch": two seconds of MP3, then Nellymoser: the stream plays on
//   across the change of codec.
public class AppLiveAudio extends Sprite {
  private var lines:Object = {};
  private var left:int = 5;
  private var burstDelay:Number = -1;
  private var burstBuffered:Number = -1;

  public function AppLiveAudio() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var port:String = String(l.data);
      play(port, "live-burst", 6000, function(ns:NetStream, since:int):String {
        var newest:Number = 4000 + since, t:Number = ns.time * 1000;
        return "caught up " + (t > newest - 1000) + ", not ahead " + (t < newest + 300) +
               ", delay after the burst " + (burstDelay > 1) + ", then " + (ns.liveDelay >= 0 && ns.liveDelay < 1) +
               ", buffer length after the burst " + (burstBuffered >= 0 && burstBuffered < 0.1) +
               ", then " + (ns.bufferLength >= 0 && ns.bufferLength < 0.1);
      }, function(ns:NetStream):void {
        burstDelay = ns.liveDelay;
        burstBuffered = ns.bufferLength;
      });
      play(port, "live-short", 1500, function(ns:NetStream, since:int):String {
        return "time " + ns.time;
      });
      play(port, "live-stop", 1500, function(ns:NetStream, since:int):String {
        return "time " + ns.time;
      });
      play(port, "live-speex", 2500, function(ns:NetStream, since:int):String {
        return "plays " + (ns.time > 1.5 && ns.time < 3);
      });
      play(port, "live-switch", 4500, function(ns:NetStream, since:int):String {
        return "plays on " + (ns.time > 3.5) + ", sound " + (ns.info.audioByteCount > 0);
      });
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function play(port:String, name:String, after:int, check:Function, early:Function = null):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var ns:NetStream = new NetStream(nc);
      ns.bufferTime = 0;
      var started:int = -1;
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetStream.Play.Start" || started >= 0) return;
        started = getTimer();
        var t:Timer = new Timer(after, 1);
        t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
          report(name, check(ns, getTimer() - started));
          ns.close();
          nc.close();
        });
        t.start();
        if (early == null) return;
        var e1:Timer = new Timer(1000, 1);
        e1.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { early(ns); });
        e1.start();
      });
      ns.play(name);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function report(name:String, line:String):void {
    lines[name] = line;
    if (--left > 0) return;
    for each (var n:String in ["live-burst", "live-short", "live-stop", "live-speex", "live-switch"]) trace(n + ": " + lines[n]);
    trace("done");
  }
}
}
