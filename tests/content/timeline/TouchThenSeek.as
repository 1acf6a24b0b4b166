// movie: built
// qel: --frames 4
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
// A handler touches a child placed this frame (its script side is built
// before the frame's construction pass) and seeks back past it: the child
// leaves the list, its script object stays usable, and the frame goes on.
public class TouchThenSeek extends MovieClip {
  private var frames:int = 0;
  public function TouchThenSeek() {
    addEventListener(Event.ENTER_FRAME, onEnter);
  }
  private function onEnter(e:Event):void {
    frames++;
    var kid:DisplayObject = getChildByName("kid");
    trace("frame " + frames + " at " + currentFrame + ", kid " + (kid ? kid.name : null));
    if (frames == 1) {
      gotoAndStop(1);
      trace("after seeking back: at " + currentFrame + ", " + numChildren + " children, kid " + kid.name +
            " has parent " + (kid.parent != null));
    }
  }
}
}
