// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
public class Marked extends MovieClip {
  public function Marked() { trace("Marked constructed, " + numChildren + " child"); }
}
}
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
// PlaceObject3 places an instance of the class it names (the class's
// character), and the opaque background it gives is the object's.
public class PlacedByClass extends MovieClip {
  public function PlacedByClass() {
    addFrameScript(1, function():void {
      trace("children " + numChildren);
      for each (var name:String in ["byClass", "byId", "missing"]) {
        var d:DisplayObject = getChildByName(name);
        if (d == null) { trace(name + ": none"); continue; }
        var bg:Object = d.opaqueBackground;
        trace(name + ": Marked " + (d is Marked) + ", background " + (bg == null ? "none" : uint(bg).toString(16)));
      }
    });
  }
}
}
