package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
// Loads the movie check_loop_events.py writes beside it (an MP3 stream to
// its last frame, an event sound in its first) and, as "mode.txt" says,
// stops it on its last frame, sends it back to its first from there, or
// lets it loop.
public class LoopEvents extends MovieClip {
  public function LoopEvents() {
    var m:URLLoader = new URLLoader();
    m.addEventListener(Event.COMPLETE, function(e:Event):void {
      var mode:String = String(m.data).replace(/\s+/g, "");
      var b:Loader = new Loader();
      addChild(b);
      b.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
        var kid:MovieClip = MovieClip(b.content);
        if (mode == "stop")
          kid.addFrameScript(kid.totalFrames - 1, function():void { kid.stop(); });
        else if (mode == "goto")
          kid.addFrameScript(kid.totalFrames - 1, function():void { kid.gotoAndPlay(1); });
        trace(mode + " " + kid.totalFrames);
      });
      b.load(new URLRequest("kid.swf"));
    });
    m.load(new URLRequest("mode.txt"));
  }
}
}
