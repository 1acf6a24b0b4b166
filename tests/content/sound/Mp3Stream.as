// movie: built
// qel: --frames 120
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// A timeline carries an MP3 stream sound, three seconds of ffmpeg's MP3 in
// one block a frame; its mix (the mix test beside this one) is ffmpeg's
// decode of the same MP3, whole, at 60 dB or more. The timeline stops on
// its last frame.
public class Mp3Stream extends MovieClip {
  public function Mp3Stream() {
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
