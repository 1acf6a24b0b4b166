// movie: built
// qel: --frames 4
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// Thousands of timeline objects removed in one frame from the deepest
// down and at every other depth from the top, then placements at depths
// left free and taken: the children stay in depth order.
public class RemoveDepths extends MovieClip {
  public function RemoveDepths() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      var n:int = numChildren;
      var ordered:Boolean = true, prev:int = -1;
      for (var i:int = 0; i < n; i++) {
        var d:int = int(getChildAt(i).name.substr(1));
        if (d <= prev) ordered = false;
        prev = d;
      }
      trace("frame " + currentFrame + ": " + n + " children, first " + (n > 0 ? getChildAt(0).name : "-") +
            " " + (n > 1 ? getChildAt(1).name : "-") + ", last " + (n > 0 ? getChildAt(n - 1).name : "-") +
            ", in depth order " + ordered);
    });
  }
}
}
