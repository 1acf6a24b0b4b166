// movie: built
// qel: --frames 4
package {
import tevix.display.Sprite;
import tevix.events.Event;
// A listener the player calls (no content script below it) runs out of
// time: the time-out is reported as an uncaught error and the frame's next
// listener runs. The script that runs out a second time ends.
public class FrameListenerTimeout extends Sprite {
  public function FrameListenerTimeout() {
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames == 1) while (true) {}
      if (frames == 2) {
        trace("second frame");
        while (true) {}
      }
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      trace("next listener, frame " + frames);
    });
  }
}
}
