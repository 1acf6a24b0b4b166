// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A goto from an enterFrame handler runs the scripts of the frame reached
// (at once, SWF 10 and later), not those of the frame it left.
public class GotoFromHandler extends MovieClip {
  private var frames:int = 0;
  public function GotoFromHandler() {
    addFrameScript(0, function():void { trace("script 1 at " + currentFrame); },
                   1, function():void { trace("script 2 at " + currentFrame); },
                   3, function():void { trace("script 4 at " + currentFrame); });
    addEventListener(Event.ENTER_FRAME, onEnter);
  }
  private function onEnter(e:Event):void {
    frames++;
    trace("enterFrame " + frames + " at " + currentFrame);
    if (frames == 1) {
      gotoAndStop(4);
      trace("after gotoAndStop(4) at " + currentFrame);
    }
  }
}
}
