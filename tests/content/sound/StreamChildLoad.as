package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.media.SoundMixer;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;
import tevix.utils.getTimer;
// A child movie whose stream sound outruns its slow download
// (run_slow_peer.py serves it a little at a time): when the sound runs
// short the stream waits for a buffer of frames, and meanwhile the frames,
// the timers and the load go on, so the child loads whole and plays to its
// end. A stall of the frame cycle would leave the trace short of "done";
// a pause of the whole player while the stream waits (its buffer time is
// five seconds here) shows as a gap between the timer's ticks.
public class StreamChildLoad extends MovieClip {
  public function StreamChildLoad() {
    SoundMixer.bufferTime = 5;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var loader:Loader = new Loader();
    addChild(loader);
    var loading:Boolean = true;
    var timerSeen:Boolean = false, reached:Boolean = false;
    var t:Timer = new Timer(250);
    var lastTick:int = getTimer(), widestGap:int = 0;
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      var now:int = getTimer();
      widestGap = Math.max(widestGap, now - lastTick);
      lastTick = now;
      // Past the first shortfall (some 15 frames of sound arrive in the
      // first parts), a timer still fires.
      if (loading && !timerSeen && loader.contentLoaderInfo.bytesLoaded > 12000) {
        timerSeen = true;
        trace("a timer fires while the child loads");
      }
    });
    t.start();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      loading = false;
      trace("child complete: " + MovieClip(loader.content).framesLoaded + " frames loaded");
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      var c:MovieClip = loader.content as MovieClip;
      if (!reached && !loading && c != null && c.currentFrame >= 290) {
        reached = true;
        t.stop();
        trace("the child plays to frame 290");
        trace(widestGap < 1000 ? "the timer's ticks are never a second apart" : "the timer paused " + widestGap + " ms");
        trace("done");
      }
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/child.swf"));
  }
}
}
