// movie: built
// qel: --frames 48
package {
import tevix.display.MovieClip;
import tevix.media.Sound;
// The root's first frame starts an event sound of Speex: ffmpeg's packets
// of a second and a half of a sweep, laid end to end in the sound's data.
// The WAV of the mix is compared with ffmpeg's decode of the same packets
// beside this trace; here the sound's length, from its 16 kHz frames.
public class SpeexEvent extends MovieClip {
  public function SpeexEvent() {
    stop();
    trace("length " + new LibSpeex().length + " ms");
  }
}
}
package {
import tevix.media.Sound;
public class LibSpeex extends Sound {}
}
