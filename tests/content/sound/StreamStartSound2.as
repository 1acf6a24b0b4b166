package {
import tevix.display.MovieClip;
// The script of a movie check_loop_events.py completes with a sound whose
// class is StreamBeep, an MP3 stream and a StartSound2 of the sound.
public class StreamStartSound2 extends MovieClip {
  public function StreamStartSound2() { trace("frames " + totalFrames); }
}
}
