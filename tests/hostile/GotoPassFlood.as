package {
import tevix.display.*;
import tevix.events.*;
// A listener of the frame's own broadcasts that goes to a frame each time it
// hears one: every goto starts a pass of queued actions, which broadcasts
// again. The passes nest only so deep and a frame starts only so many; the
// player says so once, and the movie's frames go on.
public class GotoPassFlood extends MovieClip {
  private var heard:int = 0;
  private var frames:int = 0;
  private function again(e:Event):void {
    heard++;
    gotoAndStop(1);
  }
  private function frame(e:Event):void {
    frames++;
    trace("frame " + frames + ": " + heard + " broadcasts heard");
    heard = 0;
  }
  public function GotoPassFlood() {
    addEventListener(Event.ENTER_FRAME, frame);
    addEventListener(Event.EXIT_FRAME, again);
    addEventListener(Event.FRAME_CONSTRUCTED, again);
    trace("start");
  }
}
}
