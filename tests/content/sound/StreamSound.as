// movie: built
// qel: --frames 20
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A timeline carries a raw stream sound, one block a frame for ten frames,
// then five frames without; the WAV of the mix is compared beside this
// trace. The timeline stops on its last frame.
public class StreamSound extends MovieClip {
  public function StreamSound() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (currentFrame == totalFrames) {
        stop();
        trace("last frame " + currentFrame);
        removeEventListener(Event.ENTER_FRAME, arguments.callee);
      }
    });
  }
}
}
