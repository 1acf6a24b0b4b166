package {
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.display.SimpleButton;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.media.SoundTransform;

// SoundTransform's pan and its mix; the sound transforms of sprites and
// buttons (kept in whole hundredths, buttons sharing one); the copies and
// errors of cacheAsBitmapMatrix.
public class ClipMembers extends Sprite {
    public function ClipMembers() {
        var t:SoundTransform = new SoundTransform();
        trace("default " + mix(t));
        t = new SoundTransform(0.5, 1);
        trace("0.5, 1: " + mix(t));
        t = new SoundTransform(1, -0.5);
        trace("1, -0.5: " + mix(t));
        t.leftToRight = 0.1;
        trace("cross term: pan " + t.pan);

        var s:Sprite = new Sprite();
        trace("sprite " + mix(s.soundTransform));
        t = new SoundTransform(0.555, 0.25);
        t.rightToLeft = 0.333;
        s.soundTransform = t;
        trace("sprite set " + mix(s.soundTransform));
        t.volume = 0;
        trace("sprite after the given one changed " + s.soundTransform.volume);
        s.soundTransform.volume = 0;
        trace("sprite after a read one changed " + s.soundTransform.volume);
        var clip:MovieClip = new MovieClip();
        clip.soundTransform = new SoundTransform(-0.005);
        trace("clip " + clip.soundTransform.volume + ", sprite still " + s.soundTransform.volume);
        try {
            s.soundTransform = null;
        } catch (e:TypeError) {
            trace("sprite null " + e.errorID + " " + e.message);
        }

        var b1:SimpleButton = new SimpleButton();
        var b2:SimpleButton = new SimpleButton();
        trace("button " + mix(b1.soundTransform));
        b1.soundTransform = new SoundTransform(0.505, -1);
        trace("other button " + mix(b2.soundTransform));
        try {
            b2.soundTransform = null;
        } catch (e:TypeError) {
            trace("button null " + e.errorID + " " + e.message);
        }

        var shape:Shape = new Shape();
        trace("cacheAsBitmapMatrix " + shape.cacheAsBitmapMatrix);
        var m:Matrix = new Matrix(2, 0.5, -0.25, 1.5, 10.33, -4.06);
        shape.cacheAsBitmapMatrix = m;
        m.a = 9;
        var read:Matrix = shape.cacheAsBitmapMatrix;
        trace("stored " + read + " a copy " + (read != m));
        read.tx = 99;
        trace("read again " + shape.cacheAsBitmapMatrix);
        try {
            shape.cacheAsBitmapMatrix = new Matrix(1, 2, 2, 4);
        } catch (e:ArgumentError) {
            trace("singular " + e.errorID + ", now " + shape.cacheAsBitmapMatrix);
        }
        shape.cacheAsBitmapMatrix = new Matrix(1, NaN, 0, 1, NaN, 3);
        trace("NaN " + shape.cacheAsBitmapMatrix);
        shape.cacheAsBitmapMatrix = new Matrix(0.5, 0, 0, 0.5);
        shape.cacheAsBitmapMatrix = null;
        trace("cleared " + shape.cacheAsBitmapMatrix);
        trace("done");
    }

    private static function r(n:Number):String { return String(Math.round(n * 1000) / 1000); }

    private static function mix(t:SoundTransform):String {
        return "volume " + r(t.volume) + " pan " + r(t.pan) + " ll " + r(t.leftToLeft) + " lr " + r(t.leftToRight) +
               " rr " + r(t.rightToRight) + " rl " + r(t.rightToLeft);
    }
}
}
