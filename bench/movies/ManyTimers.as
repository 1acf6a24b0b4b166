package {
import tevix.display.Sprite;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
// 100,000 running timers, a thousand of them due every frame.
public class ManyTimers extends Sprite {
  private var fired:int = 0;
  public function ManyTimers() {
    for (var i:int = 0; i < 100000; i++) {
      var t:Timer = new Timer(i < 1000 ? 1 : 3600000 + i);
      t.addEventListener(TimerEvent.TIMER, tick);
      t.start();
    }
  }
  private function tick(e:TimerEvent):void { fired++; }
}
}
