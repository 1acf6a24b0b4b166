// movie: built
// qel: --frames 5
package {
import tevix.display.MovieClip;
public class ClipC extends MovieClip {
  public function ClipC() {
    addFrameScript(0, function():void { trace("  c script 1"); }, 1, function():void { trace("  c script 2"); });
  }
}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A library clip made by `new` shows its first frame (its script runs in
// the frame it was made in) and stays on it for the next frame: the first
// advance after it was made only clears the mark; then it plays and loops.
public class MadeByScript extends MovieClip {
  private var n:int = 0;
  private var c:ClipC;
  public function MadeByScript() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      n++;
      if (n == 1) {
        c = new ClipC();
        trace("made at " + c.currentFrame + " of " + c.totalFrames + ", playing " + c.isPlaying);
        addChild(c);
      } else if (c) {
        trace("enterFrame " + n + ": c at " + c.currentFrame);
      }
    });
  }
}
}
