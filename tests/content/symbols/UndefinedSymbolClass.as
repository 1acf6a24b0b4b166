// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A SymbolClass entry naming a class that no block defines reports
// ReferenceError 1014, and the entry scripts of its frame wait for the next
// frame whose bindings all succeed: the second block's runs in frame 2. The
// document class is found all the same (its script starts when it is
// looked up).
public class UndefinedSymbolClass extends MovieClip {
  public function UndefinedSymbolClass() {
    trace("document built");
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("enterFrame " + currentFrame); });
  }
}
}
