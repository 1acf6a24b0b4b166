package {
import tevix.display.Sprite;
import tevix.events.Event;
// The stage events of a subtree: parents hear before children, in child
// order; listeners that move parts of the subtree while it hears change
// who hears next. A type nobody listens for does not trigger.
public class StageEventsOnSubtrees extends Sprite {
  private var log:Array = [];
  private function named(n:String, parent:Sprite = null):Sprite {
    var s:Sprite = new Sprite();
    s.name = n;
    if (parent != null) parent.addChild(s);
    s.addEventListener(Event.ADDED_TO_STAGE, hear);
    s.addEventListener(Event.REMOVED_FROM_STAGE, hear);
    return s;
  }
  private function hear(e:Event):void {
    log.push(e.type.charAt(0) + ":" + Sprite(e.currentTarget).name);
  }
  private function flush(what:String):void {
    trace(what + " " + log.join(" "));
    log = [];
  }
  public function StageEventsOnSubtrees() {
    var a:Sprite = named("a");
    var a1:Sprite = named("a1", a);
    var a11:Sprite = named("a11", a1);
    var a2:Sprite = named("a2", a);
    var a3:Sprite = named("a3", a);
    var a31:Sprite = named("a31", a3);
    addChild(a);
    flush("plain");
    removeChild(a);
    flush("removed");

    // a1 takes a3 away before it is reached; a11 adds a child to a2, which
    // hears once, as it is added.
    var late:Sprite = named("late");
    var drop:Function = function (e:Event):void { a.removeChild(a3); };
    var grow:Function = function (e:Event):void { a2.addChild(late); };
    a1.addEventListener(Event.ADDED_TO_STAGE, drop);
    a11.addEventListener(Event.ADDED_TO_STAGE, grow);
    addChild(a);
    flush("moved");
    a1.removeEventListener(Event.ADDED_TO_STAGE, drop);
    a11.removeEventListener(Event.ADDED_TO_STAGE, grow);

    // a1 takes the whole subtree off the stage: nobody after it hears.
    removeChild(a);
    a.addChild(a3);
    flush("again");
    var off:Function = function (e:Event):void { if (a.parent != null) removeChild(a); };
    a1.addEventListener(Event.ADDED_TO_STAGE, off);
    addChild(a);
    flush("taken off");
    a1.removeEventListener(Event.ADDED_TO_STAGE, off);

    // a2 moves a31 under a2 before a3 is reached: it hears once, when
    // moved (it stays on the stage, so not at all), and not again under a3.
    var move:Function = function (e:Event):void { a2.addChild(a31); };
    a2.addEventListener(Event.ADDED_TO_STAGE, move);
    addChild(a);
    flush("moved within");
    a2.removeEventListener(Event.ADDED_TO_STAGE, move);

    // A deep chain: every level hears, in order.
    var top:Sprite = new Sprite();
    var s:Sprite = top;
    var heard:int = 0, last:int = -1, ordered:Boolean = true;
    for (var i:int = 0; i < 3000; i++) {
      var c:Sprite = new Sprite();
      c.name = "" + i;
      if (i % 500 == 0)
        c.addEventListener(Event.ADDED_TO_STAGE, function (e:Event):void {
          var at:int = int(Sprite(e.currentTarget).name);
          if (at < last) ordered = false;
          last = at;
          heard++;
        });
      s.addChild(c);
      s = c;
    }
    addChild(top);
    trace("chain heard " + heard + " ordered " + ordered);
    try { s.addChild(top); } catch (err:Error) { trace("cycle " + err.errorID); }
    try { top.addChild(top); } catch (err2:Error) { trace("self " + err2.errorID); }

    // willTrigger and hasEventListener follow registrations.
    var f:Function = function (e:Event):void {};
    trace("before " + s.willTrigger("custom"));
    top.addEventListener("custom", f, true);
    trace("capture above " + s.willTrigger("custom") + " " + s.hasEventListener("custom"));
    top.removeEventListener("custom", f, true);
    trace("after " + s.willTrigger("custom"));
    var count:int = 0;
    stage.addEventListener("custom", function (e:Event):void { count++; });
    s.dispatchEvent(new Event("custom", true));
    trace("bubbled to the stage " + count);

    // A capture listener above hears the stage events of every object of
    // the subtree on their way down, even though they do not bubble.
    var seen:Array = [];
    var spy:Function = function (e:Event):void {
      seen.push(Sprite(e.target).name + "@" + e.eventPhase);
    };
    stage.addEventListener(Event.ADDED_TO_STAGE, spy, true);
    var p1:Sprite = new Sprite(); p1.name = "p1";
    var p2:Sprite = new Sprite(); p2.name = "p2";
    p1.addChild(p2);
    addChild(p1);
    stage.removeEventListener(Event.ADDED_TO_STAGE, spy, true);
    removeChild(p1);
    addChild(p1);
    trace("captured " + seen.join(" "));
  }
}
}
