// qel: --frames 6
// movie: built
package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.media.SoundTransform;
// A timeline sound takes the sound transforms of its timeline and of every
// timeline around it: "inner" sends its left input to the right only,
// "outer" halves the volume (the mix: silence on the left, 4000 on the
// right, checked in its WAV).
public class NestedTransforms extends MovieClip {
  public var outer:MovieClip; // the timeline's
  public function NestedTransforms() {
    var inner:Sprite = Sprite(outer.getChildByName("inner"));
    var t:SoundTransform = new SoundTransform();
    t.leftToLeft = 0;
    t.leftToRight = 1;
    inner.soundTransform = t;
    outer.soundTransform = new SoundTransform(0.5);
    trace("inner " + inner.soundTransform.leftToLeft + " " + inner.soundTransform.leftToRight + " " +
          inner.soundTransform.rightToLeft + ", outer " + outer.soundTransform.volume);
  }
}
}
