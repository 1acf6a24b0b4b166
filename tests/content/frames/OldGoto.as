// movie: built
// qel: --frames 4
// swf-version: 9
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
// As GotoNested in SWF 9 content: a goto runs nothing at once; the frames
// reached are built and their scripts run in the frame's own pass.
public dynamic class OldGoto extends MovieClip {
  private var n:int = 0;
  public function OldGoto() {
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
    if (n == 3) {
      a.prevFrame();
      a.nextFrame();
      trace("a left and came back: " + a.currentFrame);
    }
  }
}
}
