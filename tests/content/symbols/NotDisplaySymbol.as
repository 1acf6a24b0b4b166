// movie: built
// qel: --frames 3
package {
public class NotDisplay {
  public function NotDisplay() { trace("NotDisplay constructed"); }
}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A timeline object whose class is no DisplayObject: its class is built
// once, TypeError 2022 is reported once, and the object has no script side.
public class NotDisplaySymbol extends MovieClip {
  public function NotDisplaySymbol() {
    trace("children " + numChildren);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      trace("enterFrame: odd " + getChildByName("odd") + ", children " + numChildren);
    });
  }
}
}
