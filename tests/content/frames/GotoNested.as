// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
public dynamic class ClipA extends MovieClip {
  public function ClipA() {
    addFrameScript(0, function():void { trace("a script 1"); }, 1, function():void { trace("a script 2"); }, 2, function():void { trace("a script 3"); });
  }
}
}
package {
import tevix.display.MovieClip;
public class ClipB extends MovieClip {
  public function ClipB() { trace("ClipB ctor " + name); }
}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// Gotos from an enterFrame handler (SWF 10 and later) run the frame's queued
// actions at once: frameConstructed, the scripts due (the root's of its
// frame 2 too, which is still due, and the child's of the frame it reached,
// not of the frame it left), exitFrame. The root's goto builds "late" (and
// names it) before frame 4's script runs. A script added for the frame a
// clip stays on runs in that frame.
public dynamic class GotoNested extends MovieClip {
  private var n:int = 0;
  public function GotoNested() {
    addFrameScript(1, function():void { trace("root script 2"); }, 3, function():void { trace("root script 4"); });
    addEventListener(Event.ENTER_FRAME, onEnter);
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace("frameConstructed " + currentFrame); });
    addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame " + currentFrame); });
  }
  private function onEnter(e:Event):void {
    n++;
    var a:MovieClip = getChildByName("a") as MovieClip;
    trace("enterFrame " + n + " root " + currentFrame + " a " + a.currentFrame);
    if (n == 1) {
      a.gotoAndStop(3);
      trace("after a.gotoAndStop(3): a " + a.currentFrame);
      gotoAndStop(4);
      trace("after gotoAndStop(4): late " + getChildByName("late") + " this.late " + this["late"]);
    }
    if (n == 2) {
      a.addFrameScript(2, function():void { trace("a script 3 again"); });
      addFrameScript(3, function():void { trace("root script 4 again"); });
      trace("added scripts for the current frames");
    }
  }
}
}
