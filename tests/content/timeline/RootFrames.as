// movie: built
// qel: --frames 5
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A root of three frames: its document is built in frame 1, where frame 1's
// script (added for the current frame) runs; frame 3 stops it, and staying
// on a frame runs no script again.
public class RootFrames extends MovieClip {
  private var frames:int = 0;
  public function RootFrames() {
    trace("constructed at " + currentFrame + " of " + totalFrames + ", on stage " + (stage != null));
    addFrameScript(0, first, 2, third);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames++; trace("enterFrame " + frames + " at " + currentFrame); });
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace("frameConstructed at " + currentFrame); });
    addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame at " + currentFrame); });
  }
  private function first():void { trace("frame 1 script at " + currentFrame); }
  private function third():void { trace("frame 3 script at " + currentFrame); stop(); }
}
}
