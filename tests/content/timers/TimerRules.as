// qel: --frames 14
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.utils.Timer;
import tevix.utils.clearInterval;
import tevix.utils.clearTimeout;
import tevix.utils.getTimer;
import tevix.utils.setInterval;
import tevix.utils.setTimeout;
// What content sees of timers: the order of timers due in one pass (start
// order, the timers started, stopped, restarted and re-timed by handlers of
// the pass; those faster than the frame rate also run between frames), repeat counts and timerComplete,
// delay and repeatCount changes, reset, the event a listener gets, errors
// in listeners, intervals and timeouts beside timers, and the delays
// refused. Each frame's log is one line.
public class TimerRules extends Sprite {
  private var log:Array = [];
  private var frames:int = 0;
  private var named:Object = {};

  private function make(name:String, delay:Number, repeat:int, then:Function = null):Timer {
    var t:Timer = new Timer(delay, repeat);
    named[name] = t;
    t.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void {
      log.push(name + t.currentCount);
      if (then != null) then(ev);
    });
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function (ev:TimerEvent):void {
      log.push(name + "!");
    });
    return t;
  }

  private function listen(t:Timer, out:Array):Timer {
    var late:Function = function (ev:TimerEvent):void { out.push("late" + t.currentCount); };
    var zero:Function = function (ev:TimerEvent):void { out.push("zero" + t.currentCount); };
    t.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void {
      out.push("two" + t.currentCount + ev.eventPhase);
      if (t.currentCount == 1) t.addEventListener(TimerEvent.TIMER, late);
      if (t.currentCount == 2) t.removeEventListener(TimerEvent.TIMER, zero);
      if (t.currentCount == 4) ev.stopImmediatePropagation();
    }, false, 2);
    t.addEventListener(TimerEvent.TIMER, zero);
    t.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void { out.push("capture"); }, true);
    t.addEventListener(TimerEvent.TIMER_COMPLETE, function (ev:TimerEvent):void {
      out.push("complete " + ev.eventPhase + " " + (ev.target === t));
    });
    return t;
  }

  private function refused(what:String, f:Function):void {
    try {
      f();
      trace(what + " accepted");
    } catch (e:RangeError) {
      trace(what + " " + e.errorID);
    }
  }

  public function TimerRules() {
    // Delays refused and accepted.
    refused("delay -1", function ():void { new Timer(-1); });
    refused("delay NaN", function ():void { new Timer(NaN); });
    refused("delay Infinity", function ():void { new Timer(Infinity); });
    refused("delay -Infinity", function ():void { new Timer(-Infinity); });
    refused("delay 0", function ():void { new Timer(0); });
    refused("delay 1e300", function ():void { new Timer(1e300).start(); });
    refused("set delay -0.5", function ():void { new Timer(5).delay = -0.5; });
    var kept:Timer = new Timer(7, 2);
    try { kept.delay = NaN; } catch (e:RangeError) {}
    trace("delay kept " + kept.delay + " repeat " + kept.repeatCount + " running " + kept.running);
    kept.start(); kept.start();
    trace("started twice: running " + kept.running);
    kept.stop(); kept.stop();
    trace("stopped twice: running " + kept.running + " count " + kept.currentCount);

    // The event a listener hears, listener priorities, a capture listener
    // (never called on a timer) and stopImmediatePropagation.
    var ev1:Timer = new Timer(1, 1);
    ev1.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void {
      log.push("low");
    }, false, -1);
    ev1.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void {
      log.push("high " + ev.type + " " + (ev.target === ev1) + " " + (ev.currentTarget === ev1) + " " + ev.eventPhase
               + " " + ev.bubbles + " " + ev.cancelable + " " + ev);
      ev.updateAfterEvent();
    }, false, 5);
    ev1.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void { log.push("capture"); }, true);
    var ev2:Timer = new Timer(1, 1);
    ev2.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void {
      log.push("first");
      ev.stopImmediatePropagation();
    });
    ev2.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void { log.push("second"); });
    ev1.start();
    ev2.start();

    // Within one pass: a stops b (later, same due), restarts c (later) and
    // starts n (new); d changes e's delay; f throws and keeps running; g
    // resets itself; h lowers its own repeatCount below its count.
    make("a", 30, 1, function (ev:TimerEvent):void {
      Timer(named.b).stop();
      Timer(named.c).stop();
      Timer(named.c).start();
      make("n", 0, 1).start();
    });
    make("b", 30, 1);
    make("c", 30, 2);
    make("d", 30, 1, function (ev:TimerEvent):void { Timer(named.e).delay = 100; });
    make("e", 30, 3);
    make("f", 30, 3, function (ev:TimerEvent):void { throw new Error("f fails " + Timer(named.f).currentCount); });
    make("g", 30, 0, function (ev:TimerEvent):void {
      var g:Timer = named.g;
      if (g.currentCount == 2) {
        g.reset();
        log.push("g reset " + g.currentCount + " " + g.running);
      }
    });
    make("h", 30, 0, function (ev:TimerEvent):void {
      var h:Timer = named.h;
      if (h.currentCount == 3) h.repeatCount = 2;
    });
    for each (var name:String in ["a", "b", "c", "d", "e", "f", "g", "h"]) Timer(named[name]).start();

    // A timer whose complete handler starts it again; one whose complete
    // handler starts another with the same due time as a running one.
    var again:int = 0;
    var r:Timer = make("r", 50, 2);
    r.addEventListener(TimerEvent.TIMER_COMPLETE, function (ev:TimerEvent):void {
      if (again++ == 0) r.start();
    });
    r.start();

    // A subclass that overrides dispatchEvent still sees every event.
    var s:CountingTimer = new CountingTimer(40, 2);
    s.addEventListener(TimerEvent.TIMER, function (ev:TimerEvent):void { log.push("s" + s.currentCount); });
    s.start();

    // The same listeners on a plain timer (events sent the short way) and on
    // a subclass (through dispatchEvent) hear the same: listeners added and
    // removed by listeners, priorities, a capture listener and
    // stopImmediatePropagation.
    var plainLog:Array = [];
    var subLog:Array = [];
    listen(new Timer(10, 4), plainLog).start();
    listen(new CountingTimer(10, 4), subLog).start();

    // Intervals and timeouts share the list with the timers.
    var ids:Array = [];
    var i1:uint = setInterval(function (x:int, y:String):void {
      log.push("i" + x + y);
      if (++ticks == 3) {
        clearInterval(i1);
        clearInterval(i1);
      }
    }, 45, 7, "z");
    var ticks:int = 0;
    var t1:uint = setTimeout(function ():void { log.push("t1"); }, 45);
    var t2:uint = setTimeout(function ():void { log.push("t2"); }, 45);
    var t3:uint = setTimeout(function ():void { log.push("t3"); }, 45);
    clearTimeout(t2);
    clearTimeout(t2);
    clearTimeout(9999);
    var t4:uint = setTimeout(function ():void {
      log.push("t4");
      var t5:uint = setTimeout(function ():void { log.push("t5 " + t5); }, 0);
    }, 90);
    trace("ids " + i1 + " " + t1 + " " + t2 + " " + t3 + " " + t4);

    addEventListener(Event.ENTER_FRAME, function (ev:Event):void {
      frames++;
      trace(frames + ": " + log.join(","));
      log = [];
      if (frames == 13) {
        var states:Array = [];
        for each (var name:String in ["a", "b", "c", "d", "e", "f", "g", "h", "r"]) {
          var t:Timer = named[name];
          states.push(name + " " + t.currentCount + " " + t.running + " " + t.delay);
        }
        trace(states.join("; "));
        trace("s dispatched " + s.dispatched);
        trace("plain: " + plainLog.join(","));
        trace(plainLog.join(",") == subLog.join(",") ? "subclass: the same" : "subclass: " + subLog.join(","));
      }
    });
  }
}
}

import tevix.events.Event;
import tevix.utils.Timer;

class CountingTimer extends Timer {
  public var dispatched:int = 0;
  public function CountingTimer(delay:Number, repeat:int) { super(delay, repeat); }
  override public function dispatchEvent(event:Event):Boolean {
    dispatched++;
    return super.dispatchEvent(event);
  }
}
