// movie: built
// qel: --frames 12 --audio wav:@OUT@/mix.wav
package {
import tevix.display.MovieClip;
// The root's first frame starts two event sounds (three loops of a 44.1 kHz
// stereo sawtooth and an 11 kHz 8-bit mono ramp); the WAV of the mix is
// compared beside this trace. The root stops, so they start once.
public class EventSounds extends MovieClip {
  public function EventSounds() {
    stop();
    trace("sounds start");
  }
}
}
