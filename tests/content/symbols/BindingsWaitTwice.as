// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// Each SymbolClass entry naming a class that no block defines reports
// ReferenceError 1014, and the entry scripts queued so far wait: frame 1's
// and frame 2's blocks run together in frame 3, the first frame whose
// bindings all succeed, in tag order.
public class BindingsWaitTwice extends MovieClip {
  public function BindingsWaitTwice() {
    trace("document built");
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("enterFrame " + currentFrame); });
  }
}
}
