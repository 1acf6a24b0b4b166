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

// The time a step holds at: the application peer ("seekable") plays
// "recorded-data-held", twenty seconds of sound with a cue point at
// 1000 ms, and sends the switch event 44 at 1000 ms (with the stream again
// from then on). Steps back to 1000 ms play the cue point again; while the
// step is under way what plays at the held time is not kept back, so a
// later seek back before it plays the cue point no more.
public class AppBackBufferStepHold extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var cues:Array = [];

  public function AppBackBufferStepHold() {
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
    ns.backBufferTime = 30;
    ns.client = {onCuePoint: function(c:Object):void { cues.push(c.time); }};
    ns.play("recorded-data-held");
    when(function():Boolean { return ns.time >= 2.2 && ns.time + ns.bufferLength >= 19.85; }, steps);
  }

  private function steps():void {
    trace("cue points heard while playing: " + cues.join(", "));
    cues = [];
    ns.pause();
    for (var n:int = 0; n < 40 && ns.time > 1; n++) ns.step(-1);
    trace("stepped back to " + ns.time);
    later(300, function():void {
      trace("cue points heard after the steps: " + cues.join(", "));
      ns.resume();
      when(function():Boolean { return ns.time >= 1.5; }, function():void {
        cues = [];
        ns.seek(0.5);
        when(function():Boolean { return ns.time >= 1.3; }, function():void {
          trace("cue points heard after a seek back before the held time: " + cues.length);
          nc.close();
          trace("done");
        });
      });
    });
  }
}
}
