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

// Seeks served from the buffers of a server stream with sound only (the
// application "seekable"; "recorded-clip" brings sound in tenths of a
// second):
// - the sound starts again at the target itself: what is buffered of it
//   reaches back to the target, not to the next piece of sound;
// - a seek back to the first message kept leaves nothing played behind
//   the play, and a step then finds no frame to start from: it does
//   nothing (no step notice);
// - the notice pass after the seeks of one frame: one seek notice naming
//   the last target, one new start, and the buffer's Buffer.Full.
public class AppBackBufferMarks extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var heard:Array = [];

  public function AppBackBufferMarks() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      nc = new NetConnection();
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") play();
      });
      nc.connect("rtmp://127.0.0.1:" + String(l.data) + "/seekable");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private static function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function when(test:Function, f:Function):void {
    if (test()) f();
    else later(20, function():void { when(test, f); });
  }

  private function play():void {
    ns = new NetStream(nc);
    ns.inBufferSeek = true;
    // All of it stays behind the play: the first message too.
    ns.backBufferTime = 30;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      heard.push(e.info.code + (e.info.description ? " (" + e.info.description + ")" : ""));
    });
    ns.play("recorded-clip");
    // Everything in (twenty seconds) and more than two seconds played.
    when(function():Boolean { return ns.time >= 2.2 && ns.time + ns.bufferLength >= 19.85; }, seeks);
  }

  private function seeks():void {
    // Between two pieces of sound (at 1200 and 1300 ms), then 50 ms later.
    ns.seek(1.25);
    var first:Number = ns.info.audioBufferLength;
    ns.seek(1.3);
    var second:Number = ns.info.audioBufferLength;
    trace("sound buffered from the target: 50 ms less after a seek 50 ms later " + Math.round((first - second) * 1000));
    trace("time at the target " + ns.time);
    heard = [];
    later(300, function():void {
      trace("heard after the seeks: " + heard.join(", "));
      heard = [];
      // Back to the first message kept, and a step from there.
      ns.seek(0);
      trace("kept back after a seek to the first message " + ns.backBufferLength);
      ns.step(1);
      later(300, function():void {
        trace("heard after a seek to the start and a step: " + heard.join(", "));
        trace("done");
      });
    });
  }
}
}
