package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.SoundMixer;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;
// A child movie whose stream sound outruns its slow download
// (run_slow_peer.py serves it a little at a time), with no buffer time:
// its stream waits for data again and again, and its frames catch up with
// its sound each time data comes. Another loaded movie without a stream
// (frames.swf, 2400 empty frames) follows the frames the player plays: the
// child's stream's pace while it plays (its blocks are a frame's worth at
// the movie's rate), the timer's while it waits, never both at once, so it
// keeps the movie's rate and moves one frame at every enterFrame.
public class StreamChildRate extends MovieClip {
  private var port:String;
  public function StreamChildRate() {
    SoundMixer.bufferTime = 0;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      var plain:Loader = new Loader();
      addChild(plain);
      plain.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
        start(MovieClip(plain.content));
      });
      plain.load(new URLRequest("http://127.0.0.1:" + port + "/frames.swf"));
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start(plain:MovieClip):void {
    var loader:Loader = new Loader();
    addChild(loader);
    var loading:Boolean = true;
    var since:int = -1, plainFrames:int = 0, childFrames:int = 0, enterFrames:int = 0;
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      loading = false;
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      var c:MovieClip = loader.content as MovieClip;
      if (c == null || since == -2) return;
      // From the child's fifth frame to its load's end (some fifteen
      // seconds): the frames of the other movie against the clock.
      if (since < 0) {
        if (c.currentFrame < 5) return;
        since = getTimer();
        plainFrames = plain.currentFrame;
        childFrames = c.currentFrame;
        return;
      }
      enterFrames++;
      if (loading) return;
      var ms:int = getTimer() - since;
      since = -2;
      var rate:Number = (plain.currentFrame - plainFrames) * 1000 / ms;
      var childRate:Number = (c.currentFrame - childFrames) * 1000 / ms;
      trace(ms > 8000 ? "measured for more than eight seconds" : "measured for only " + ms + " ms");
      trace(childRate < 20 ? "the child's frames waited for its sound" :
            "the child played " + Math.round(childRate * 10) / 10 + " frames a second");
      // Held back by the child's stream it would fall to the child's pace
      // (below 20); a loaded machine may cost it a few frames a second.
      trace(rate > 20 && rate <= 25.5 ? "the other movie keeps its rate while the child's stream waits" :
            "the other movie played " + Math.round(rate * 10) / 10 + " frames a second at a rate of 24");
      trace(plain.currentFrame - plainFrames == enterFrames ? "the other movie moved one frame at every enterFrame" :
            "the other movie moved " + (plain.currentFrame - plainFrames) + " frames in " + enterFrames + " enterFrames");
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/child.swf"));
  }
}
}
