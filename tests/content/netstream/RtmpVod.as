// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.SoundMixer;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Video on demand from nginx's RTMP module: clip.flv plays, pauses,
// resumes and seeks to a key frame at or after two seconds (the server picks
// it; the clip has one a second). nginx says the stream is recorded, so the
// stream shows its own pause notices and not nginx's: each shows once.
public class RtmpVod extends Sprite {
  private var ns:NetStream;
  private var waitFor:String = null;
  private var then:Function = null;

  public function RtmpVod() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function whenTime(t:Number, f:Function):void {
    var timer:Timer = new Timer(10);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time >= t) { timer.stop(); f(); }
    });
    timer.start();
  }

  private function later(n:int, f:Function):void {
    var timer:Timer = new Timer(1, n);
    timer.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { f(); });
    timer.start();
  }

  private function start(port:String):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("connection " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") play(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/vod");
  }

  private function play(nc:NetConnection):void {
    ns = new NetStream(nc);
    ns.bufferTime = 1;
    trace("bufferTime on a server connection " + ns.bufferTime);
    ns.client = {onMetaData: function(m:Object):void { trace("onMetaData duration " + m.duration); }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      // When the server has sent the whole clip (it says so with a stop,
      // and with its end-of-stream event, which the stream shows as a
      // flush) depends on its pace: those are not traced, nor when the
      // first picture comes against the buffer's filling.
      if (e.info.code != "NetStream.Play.Stop" && e.info.code != "NetStream.Buffer.Flush" &&
          e.info.code != "NetStream.Video.DimensionChange")
        trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    on("NetStream.Buffer.Full", function():void {
      // nginx says the clip is recorded (user control 4).
      trace("live " + ns.info.isLive);
      whenTime(1, function():void {
        // nginx grants sample access ("|RtmpSampleAccess") before the clip.
        trace("its sound is readable by the spectrum " + !SoundMixer.areSoundsInaccessible());
        ns.pause();
        on("NetStream.Pause.Notify", function():void {
          var at:Number = ns.time;
          later(15, function():void {
            trace("time stood still while paused " + (ns.time == at) + ", near 1 s " + (Math.abs(at - 1) < 0.3));
            ns.resume();
            on("NetStream.Unpause.Notify", function():void {
              whenTime(at + 0.3, function():void {
                trace("time runs again");
                ns.seek(2);
                on("NetStream.Buffer.Full", function():void {
                  trace("after seek(2) at a key frame at or after 2 s: " + (ns.time >= 2 && ns.time < 4));
                  ns.close();
                  trace("done");
                });
              });
            });
          });
        });
      });
    });
    ns.play("clip.flv");
  }
}
}
