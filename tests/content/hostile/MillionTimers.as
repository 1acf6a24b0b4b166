package {
import tevix.display.Sprite;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
import tevix.utils.setInterval;
// A million running Timers and a million intervals at the default heap
// bound (tests.cmake): the heap reaches its bound while the timer list
// names more objects than the mark stack can hold. The run must end, with
// its last line or with the out-of-memory message and status, never spin.
public class MillionTimers extends Sprite {
  public function MillionTimers() {
    var timers:Array = [];
    for (var i:int = 0; i < 1000000; i++) {
      var t:Timer = new Timer(1000 + i % 97, 1);
      t.addEventListener(TimerEvent.TIMER, tick);
      t.start();
      timers.push(t);
    }
    trace("timers " + timers.length);
    for (i = 0; i < 1000000; i++)
      setInterval(tick2, 1000 + i % 89, i);
    trace("intervals");
  }
  private function tick(e:TimerEvent):void {}
  private function tick2(i:int):void {}
}
}
