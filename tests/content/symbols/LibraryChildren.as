// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
// A library sprite that declares its named children.
public class Panel extends MovieClip {
  public var bar:MovieClip;
}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// The named children of a library sprite that script makes: a plain clip
// takes its own named children as properties (MovieClip is dynamic), and a
// child that script moves to another parent before the construction pass
// names nothing on that parent (here a sealed class without the property).
public class LibraryChildren extends MovieClip {
  private var panel:Panel = new Panel();
  public function LibraryChildren() {
    trace("bar: " + (panel.bar != null) + ", inner: " + (panel.bar && panel.bar["inner"] != null));
    addChild(panel.bar);
    trace("moved: " + (panel.bar.parent == this));
    var plain:MovieClip = new MovieClip();
    plain["note"] = "kept";
    trace("plain clip: " + plain["note"]);
    addEventListener(Event.ENTER_FRAME, frame);
  }
  private var frames:int = 0;
  private function frame(e:Event):void {
    if (++frames == 2)
      trace("frame 2: " + panel.bar.parent + " " + (panel.bar.parent == this));
  }
}
}
