// movie: built
// qel: --frames 3
package {
import tevix.display.Sprite;
import tevix.errors.ScriptTimeoutError;
import tevix.events.Event;
import tevix.events.EventDispatcher;
// Content dispatches an event itself and its first listener runs out of
// time: the time-out ends the dispatch (the second listener is not called)
// and reaches the catch around dispatchEvent. An ordinary error a listener
// throws is reported and the next listener runs.
public class DispatchTimeout extends Sprite {
  public function DispatchTimeout() {
    var d:EventDispatcher = new EventDispatcher();
    d.addEventListener("fault", function(e:Event):void { throw new Error("listener fault"); });
    d.addEventListener("fault", function(e:Event):void { trace("second fault listener"); });
    try {
      d.dispatchEvent(new Event("fault"));
      trace("dispatch returned");
    } catch (e:*) {
      trace("not reached: " + e);
    }
    d.addEventListener("spin", function(e:Event):void { while (true) {} });
    d.addEventListener("spin", function(e:Event):void { trace("not reached: second spin listener"); });
    try {
      d.dispatchEvent(new Event("spin"));
      trace("not reached: dispatch returned");
    } catch (e:ScriptTimeoutError) {
      trace("caught " + e.errorID);
    }
  }
}
}
