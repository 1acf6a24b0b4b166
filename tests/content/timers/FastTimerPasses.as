// qel: --frames 8 --clock virtual
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
import tevix.utils.getTimer;
import tevix.utils.setInterval;
// When timers fire on the player's clock at 24 frames a second: a timer
// faster than the frame rate also runs between frames, on the 60 Hz ticks,
// so a 5 ms timer fires two or three times a frame; each firing is due one
// delay after the last due time, re-phased to the clock when that lies more
// than two delays back; a timer no faster than the frame rate runs in the
// frames' passes only. An interval keeps the same times as its timer.
public class FastTimerPasses extends Sprite {
  public function FastTimerPasses() {
    trace("started at " + getTimer());
    var logs:Array = [];
    for each (var delay:Number in [5, 20, 30, 50]) {
      var log:Array = [];
      logs.push(log);
      var t:Timer = new Timer(delay);
      t.addEventListener(TimerEvent.TIMER, function (into:Array):Function {
        return function (e:TimerEvent):void { into.push(getTimer()); };
      }(log));
      t.start();
    }
    var interval:Array = [];
    setInterval(function ():void { interval.push(getTimer()); }, 5);
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      if (++frames != 6) return;
      trace("at " + getTimer());
      var delays:Array = [5, 20, 30, 50];
      for (var i:int = 0; i < logs.length; i++) trace(delays[i] + " ms: " + logs[i].join(" "));
      trace("interval 5 ms the same: " + (interval.join(" ") == logs[0].join(" ")));
    });
  }
}
}
