// qel: --frames 2
// sanitize: skip
package {
import tevix.display.Sprite;
import tevix.events.Event;
// Fifty thousand listeners of one type on one object: each registration
// finds a repeated one without walking those already there, so many
// listeners cost no time per listener (the script time-out would end the
// movie otherwise). Repeated registrations of a function or of a bound
// method still count once, priorities still order the calls, and removals
// take what was added.
public class ManyListeners extends Sprite {
  public function ManyListeners() {
    var d:Sprite = new Sprite();
    var heard:int = 0;
    var fs:Array = [];
    for (var k:int = 0; k < 50000; k++) {
      var f:Function = function(e:Event):void { heard++; };
      fs.push(f);
      d.addEventListener("plain", f);
      d.addEventListener("plain", f);
    }
    d.dispatchEvent(new Event("plain"));
    trace("closures heard: " + heard);
    for (k = 0; k < 50000; k += 2)
      d.removeEventListener("plain", fs[k]);
    heard = 0;
    d.dispatchEvent(new Event("plain"));
    trace("after removing half: " + heard);

    var order:Array = [];
    for (k = 0; k < 20000; k++) {
      var p:int = (k * 7919) % 20000;
      d.addEventListener("ranked", rankedListener(order, p), false, p);
    }
    d.dispatchEvent(new Event("ranked"));
    var sorted:Boolean = order.length == 20000;
    for (k = 1; k < order.length && sorted; k++)
      sorted = order[k - 1] > order[k];
    trace("by priority: " + sorted + ", first " + order[0] + ", last " + order[order.length - 1]);

    var receivers:Array = [];
    for (k = 0; k < 20000; k++) {
      var r:Receiver = new Receiver();
      receivers.push(r);
      d.addEventListener("bound", r.hear);
      d.addEventListener("bound", r.hear);
    }
    d.dispatchEvent(new Event("bound"));
    var total:int = 0;
    for each (r in receivers) total += r.heard;
    trace("bound methods heard: " + total);
    for each (r in receivers) d.removeEventListener("bound", r.hear);
    trace("bound methods left: " + d.hasEventListener("bound"));

    var own:Receiver = new Receiver();
    d.addEventListener("mixed", own.hear, true);
    d.addEventListener("mixed", own.hear);
    d.removeEventListener("mixed", own.hear, true);
    d.dispatchEvent(new Event("mixed"));
    trace("capture and bubble apart: " + own.heard + " " + d.hasEventListener("mixed"));

    // Taken away during a dispatch: still heard in it, not in the next.
    var calls:Array = [];
    var late:Function = function(e:Event):void { calls.push("late"); };
    var early:Function = function(e:Event):void {
      calls.push("early");
      d.removeEventListener("during", late);
      for (var j:int = 0; j < 100; j++) d.removeEventListener("during", fs[j]);
    };
    d.addEventListener("during", early);
    for (k = 0; k < 100; k++) d.addEventListener("during", fs[k]);
    d.addEventListener("during", late);
    heard = 0;
    d.dispatchEvent(new Event("during"));
    trace("during: " + calls + ", others " + heard);
    calls = [];
    heard = 0;
    d.dispatchEvent(new Event("during"));
    trace("next: " + calls + ", others " + heard);
  }

  private static function rankedListener(order:Array, p:int):Function {
    return function(e:Event):void { order.push(p); };
  }
}
}

class Receiver {
  public var heard:int = 0;
  public function hear(e:*):void { heard++; }
}
