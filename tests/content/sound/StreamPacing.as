// movie: built
// qel: --frames 1850 --audio wav:@OUT@/paced.wav
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.utils.getTimer;
// A minute of stream sound in 40 ms blocks under a 30 fps timeline: the
// frames follow the sound the mixer played, one block a frame, so frame F
// shows when block F - 1 sounds: 40 ms a frame, not 33, and frame 1500 at
// the minute's end, not at 50 s. The trace gives the time of every 50th
// frame; the WAV beside it (sound_check_wav) shows which block sounds then.
public class StreamPacing extends MovieClip {
  public function StreamPacing() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (currentFrame % 50 == 0) trace("frame " + currentFrame + " at " + getTimer() + " ms");
      if (currentFrame == totalFrames) {
        stop();
        removeEventListener(Event.ENTER_FRAME, arguments.callee);
      }
    });
  }
}
}
