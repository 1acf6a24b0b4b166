// qel: --frames 12
// movie: built
package {
import tevix.display.MovieClip;
import tevix.media.SoundTransform;
// The document's soundTransform is the root timeline's: the sound a clip on
// it plays takes it (its WAV: half volume from the buffer after the tick
// that runs this constructor to the end; the first frame started it).
public class RootSoundTransform extends MovieClip {
  public var clip:MovieClip; // the timeline's
  public function RootSoundTransform() {
    soundTransform = new SoundTransform(0.5);
    trace("document volume " + soundTransform.volume);
  }
}
}
