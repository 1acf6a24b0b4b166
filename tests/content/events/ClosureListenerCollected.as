// qel: --frames 400
// with: Closable.as
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.TimerEvent;
import tevix.system.System;
import tevix.utils.Dictionary;
import tevix.utils.Timer;

// A dispatcher whose only holder is a closure listener on itself (the
// closure captured the local that made it) is collected like any other
// object script no longer reaches, also once that closure (or another one
// made by the same call) has run and looked up a global name from inside
// the captured scope. Each is watched through a weakly keyed dictionary.
public class ClosureListenerCollected extends Sprite {
  private var seen:Dictionary = new Dictionary(true);
  private var tries:int = 0;

  public function ClosureListenerCollected() {
    neverRun();
    methodListener();
    runNow();
    runLater();
    lookupLater();
    readLater();
    trace("made: " + left().join(","));
    var t:Timer = new Timer(20);
    t.addEventListener(TimerEvent.TIMER, check);
    t.start();
  }

  private function neverRun():void {
    var s:EventDispatcher = new EventDispatcher();
    s.addEventListener(Event.CLOSE, function(e:Event):void { s.removeEventListener(Event.CLOSE, arguments.callee); });
    seen[s] = "neverRun";
  }
  private function methodListener():void {
    var s:Closable = new Closable();
    s.addEventListener(Event.CLOSE, onClose);
    seen[s] = "method";
    s.dispatchEvent(new Event(Event.CLOSE));
  }
  private function onClose(e:Event):void { Closable(e.target).close(); }
  private function runNow():void {
    var s:Closable = new Closable();
    s.addEventListener(Event.CLOSE, function(e:Event):void { s.close(); });
    seen[s] = "runNow";
    s.dispatchEvent(new Event(Event.CLOSE));
  }
  // Sent from a one-shot timer, which lets go of its listener once it has
  // fired; the timer's closure looks up Event and the listener closes s.
  private function runLater():void {
    var s:Closable = new Closable();
    s.addEventListener(Event.CLOSE, function(e:Event):void { s.close(); });
    seen[s] = "runLater";
    var t:Timer = new Timer(10, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { s.dispatchEvent(new Event(Event.CLOSE)); });
    t.start();
  }
  // No listener on s: the closure itself looks up a class, or reads a
  // class's constant, before closing s.
  private function lookupLater():void {
    var s:Closable = new Closable();
    seen[s] = "lookupLater";
    var t:Timer = new Timer(10, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { new Event("close"); s.close(); });
    t.start();
  }
  private function readLater():void {
    var s:Closable = new Closable();
    seen[s] = "readLater";
    var t:Timer = new Timer(10, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { if (Event.CLOSE == "close") s.close(); });
    t.start();
  }

  private function left():Array {
    var names:Array = [];
    for (var k:Object in seen) names.push(seen[k]);
    names.sort();
    return names;
  }

  // Collections are asked for until all are gone (or for long enough that
  // whatever is left stays).
  private function check(e:TimerEvent):void {
    System.gc();
    tries++;
    var names:Array = left();
    if ((names.length > 0 || Closable.closed < 5) && tries < 200) return;
    Timer(e.target).stop();
    trace("closed: " + Closable.closed);
    trace("left: " + names.join(","));
    trace("done");
  }
}
}
