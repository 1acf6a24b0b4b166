// movie: built
// qel: --frames 9
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A root of three frames stopped on its last frame: play() starts it over
// at frame 1 with the next frame, and it plays on (once more to frame 3,
// where it stops again).
public class PlayAtTheEnd extends MovieClip {
  private var frames:int = 0;
  public function PlayAtTheEnd() {
    addFrameScript(2, function():void { { trace("frame 3 stops"); stop(); } });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frames++;
      trace("enterFrame " + frames + " at " + currentFrame);
      if (frames == 3) { trace("play"); play(); }
    });
  }
}
}
