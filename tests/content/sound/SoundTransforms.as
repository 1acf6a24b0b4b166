// movie: built
// qel: --frames 6 --audio wav:@OUT@/mix.wav
package {
import tevix.display.MovieClip;
import tevix.media.SoundMixer;
import tevix.media.SoundTransform;
// The root and the sprite it places (named "child") each start the same
// constant sound in the first frame; the root's soundTransform, the
// child's and the mixer's are each at half volume. The root's own sound
// passes the root's and the mixer's (25 hundredths: 2500, -1500), the
// child's passes all three (50 x 50 / 100 x 50 / 100 = 12 hundredths:
// 1200, -720); check_transforms.py reads the WAV.
public class SoundTransforms extends MovieClip {
  public var child:MovieClip;
  public function SoundTransforms() {
    stop();
    soundTransform = new SoundTransform(0.5);
    trace("root " + soundTransform.volume);
    child.soundTransform = new SoundTransform(0.5);
    SoundMixer.soundTransform = new SoundTransform(0.5);
  }
}
}
