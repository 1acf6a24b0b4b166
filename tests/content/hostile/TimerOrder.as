// qel: --frames 6
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
// The order timers fire in: those due in a pass in the order they were
// started; each at most once per pass; timers faster than the frame rate
// also run between frames, on 60 Hz ticks; one stopped by an earlier
// handler of the same pass does not fire; one started in a pass waits for
// the next.
public class TimerOrder extends Sprite {
  private var log:Array = [];
  private var frames:int = 0;
  private var e:Timer;

  private function make(name:String, delay:Number, repeat:int, then:Function = null):Timer {
    var t:Timer = new Timer(delay, repeat);
    t.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void {
      log.push(name);
      if (then != null) then();
    });
    return t;
  }

  public function TimerOrder() {
    var a:Timer = make("a", 5, 1, function ():void { make("n", 0, 1).start(); });
    var b:Timer = make("b", 1, 1);
    var c:Timer = make("c", 1, 1);
    var d:Timer = make("d", 2, 1, function ():void { e.stop(); });
    e = make("e", 2, 1);
    var g:Timer = make("g", 1, 1);
    var f:Timer = make("f", 1, 3);
    a.start(); b.start(); c.start(); d.start(); e.start();
    g.start(); g.stop();
    f.start();
    var xs:Array = [];
    for (var i:int = 0; i < 20; i++) {
      var x:Timer = make("x" + i, (i * 7) % 10 + 1, 1);
      x.start();
      xs.push(x);
    }
    // Stopped out of the middle of the running set.
    for (i = 0; i < 20; i += 3) Timer(xs[i]).stop();
    addEventListener(Event.ENTER_FRAME, function (ev:Event):void {
      frames++;
      if (log.length > 0) trace(log.join(","));
      log = [];
      if (frames == 4) trace("running: f " + f.running + " a " + a.running + " count f " + f.currentCount);
    });
  }
}
}
