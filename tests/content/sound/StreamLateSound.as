// movie: built
// qel: --frames 20
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// While a stream sound plays, frame 4 defines an event sound and starts it:
// the stream's feeder meets both tags as it reads ahead, so the sound is
// heard from the point the feeder reaches that frame (the WAV of the mix is
// compared beside this trace). The timeline stops on its last frame.
public class StreamLateSound extends MovieClip {
  public function StreamLateSound() {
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
