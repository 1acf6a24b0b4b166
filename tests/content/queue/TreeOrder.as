// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
// Bound to the library sprite placed both by the root and by its holder.
public class Kid extends MovieClip {
  public function Kid() {
    trace("Kid built: " + name + ", parent " + parent.name);
  }
}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// The construction pass builds what a frame placed in the order of the
// tree, not in the order the timelines ran: "outer" (the root's, at depth
// 1) comes before "inner" (the holder's, at depth 5), though the holder's
// timeline placed its child first.
public dynamic class TreeOrder extends MovieClip {
  public function TreeOrder() {
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace("frameConstructed " + currentFrame); });
  }
}
}
