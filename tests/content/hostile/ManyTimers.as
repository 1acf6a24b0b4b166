// env: QZGC_HEAP_SOFT_LIMIT=2000
// qel: --frames 9
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.system.System;
import tevix.utils.Timer;
import tevix.utils.setTimeout;
// Far above a small soft limit the mark stack cannot grow, and the timer
// list, a root that names 200,000 timers and as many timeouts that nothing
// else holds, is marked past the stack's room while garbage churns each
// frame. Every timer and timeout must survive the collections and run once.
public class ManyTimers extends Sprite {
  private var ticks:int = 0;
  private var calls:int = 0;
  private var f:int = 0;
  public function ManyTimers() {
    for (var i:int = 0; i < 200000; i++) {
      var t:Timer = new Timer(100, 1);
      t.addEventListener(TimerEvent.TIMER, tick);
      t.start();
      setTimeout(call, 100, i);
    }
    addEventListener(Event.ENTER_FRAME, frame);
  }
  private function tick(e:TimerEvent):void { ticks++; }
  private function call(i:int):void { calls++; }
  private function frame(e:Event):void {
    f++;
    var junk:Array = [];
    for (var i:int = 0; i < 100000; i++)
      junk.push([i]);
    if (f == 1)
      System.gc();
    if (f == 8)
      trace("ticks " + ticks + " calls " + calls);
  }
}
}
