package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.SoundTransform;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// The stream's sound transform over its sound: "live-steady" (five seconds
// of a tone at its pace) played twice, one play after the other, first
// without a buffer (the live audio player), then with a buffer of 1 s (the
// stream's own channel). 2.5 s into each play the stream's volume becomes
// 0.25; the play stops at 4.5 s. check_live_volume.py finds the two plays
// in the mix and the step of their level.
public class AppLiveVolume extends Sprite {
  private var port:String;

  public function AppLiveVolume() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      play(0, function():void {
        play(1, function():void { trace("done"); });
      });
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function play(bufferTime:Number, next:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var ns:NetStream = new NetStream(nc);
      ns.bufferTime = bufferTime;
      var started:Boolean = false;
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetStream.Play.Start" || started) return;
        started = true;
        later(2500, function():void {
          ns.soundTransform = new SoundTransform(0.25);
          trace("bufferTime " + bufferTime + ": volume " + ns.soundTransform.volume);
        });
        later(4500, function():void {
          ns.close();
          nc.close();
          later(500, next);
        });
      });
      ns.play("live-steady");
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }
}
}
