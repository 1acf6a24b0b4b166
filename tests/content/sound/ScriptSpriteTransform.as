// qel: --frames 6
// movie: built
package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.media.SoundTransform;
// A timeline sound inside sprites made by script takes their sound
// transforms too: "clip" (whose timeline starts the sound) moves into
// "inner", which sends its left input to the right only, inside "outer",
// at half volume (the mix: silence on the left, 2000 on the right, checked
// in its WAV). A sprite's transform reads back as stored, before and after
// it joins the display list.
public class ScriptSpriteTransform extends MovieClip {
  public var clip:MovieClip; // the timeline's
  public function ScriptSpriteTransform() {
    var outer:Sprite = new Sprite();
    var inner:Sprite = new Sprite();
    trace("fresh " + inner.soundTransform.volume + " " + inner.soundTransform.leftToLeft + " " +
          inner.soundTransform.leftToRight);
    var t:SoundTransform = new SoundTransform(0.5);
    t.leftToLeft = 0;
    t.leftToRight = 1;
    inner.soundTransform = t;
    t.volume = 0.25; // a copy was stored
    addChild(outer);
    outer.addChild(inner);
    inner.addChild(clip);
    var h:SoundTransform = new SoundTransform(0.555);
    outer.soundTransform = h;
    outer.soundTransform = new SoundTransform(0.5);
    trace("inner " + inner.soundTransform.volume + " " + inner.soundTransform.leftToLeft + " " +
          inner.soundTransform.leftToRight + " " + inner.soundTransform.rightToLeft + ", outer " +
          outer.soundTransform.volume);
    try {
      inner.soundTransform = null;
    } catch (e:TypeError) {
      trace("null " + e.errorID);
    }
  }
}
}
