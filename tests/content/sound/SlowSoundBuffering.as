package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundLoaderContext;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
// An MP3 that arrives slower than it plays (run_slow_peer.py), played once
// a little of it is in with a buffer time of 100 ms: when the channel runs
// out of data the Sound buffers (its position held at the data's end,
// isBuffering true) and plays on once its buffer time has come.
public class SlowSoundBuffering extends MovieClip {
  public function SlowSoundBuffering() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(port:String):void {
    var s:Sound = new Sound(new URLRequest("http://127.0.0.1:" + port + "/tone.mp3"), new SoundLoaderContext(100));
    var c:SoundChannel = null;
    var last:Number = -1, held:int = 0;
    var waited:Boolean = false, resumed:Boolean = false;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (c == null) {
        if (s.bytesLoaded > 6000) {
          c = s.play();
          trace("playing");
        }
        return;
      }
      var p:Number = c.position;
      held = p == last ? held + 1 : 0;
      last = p;
      if (!waited && held >= 6 && p > 0) {
        waited = true;
        trace("held at the data's end, buffering " + s.isBuffering);
      } else if (waited && !resumed && held == 0) {
        resumed = true;
        trace("plays on");
        trace("done");
      }
    });
  }
}
}
