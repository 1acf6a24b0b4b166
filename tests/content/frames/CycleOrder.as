// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
// The order of a frame: enterFrame, script timers, frameConstructed, frame
// scripts, exitFrame, then "render" when asked for. A frame script that
// held back a goto and then threw stops its clip, and the goto is done
// after the error is reported (with its frame's own pass).
public class CycleOrder extends MovieClip {
  public function CycleOrder() {
    addFrameScript(0, function():void { trace("script 1"); stage.invalidate(); },
                   1, function():void { trace("script 2"); gotoAndStop(4); trace("script 2 goes on at " + currentFrame); throw new Error("boom"); },
                   3, function():void { trace("script 4 at " + currentFrame); });
    for each (var t:String in [Event.ENTER_FRAME, Event.FRAME_CONSTRUCTED, Event.EXIT_FRAME, Event.RENDER])
      addEventListener(t, function(e:Event):void { trace(e.type + " " + currentFrame); });
    // Due at the second and third frames' own times (24 frames a second),
    // so it fires in their timer passes.
    var timer:Timer = new Timer(41, 2);
    timer.addEventListener(TimerEvent.TIMER, function(e:Event):void { trace("timer " + currentFrame); });
    timer.start();
  }
}
}
