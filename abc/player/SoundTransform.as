// SoundTransform: a volume and the four gains of a left/right mix (how much
// of each input side goes to each output side). Holders (sprites, buttons)
// keep whole hundredths and hand out fresh copies.
package tevix.media {

public final class SoundTransform {
    public var volume:Number;
    public var leftToLeft:Number;
    public var leftToRight:Number;
    public var rightToRight:Number;
    public var rightToLeft:Number;

    public function SoundTransform(vol:Number = 1, panning:Number = 0) {
        volume = vol;
        pan = panning;
    }

    // Equal power: each side keeps the square root of its share, so the
    // total power stays the same across the range.
    public function get pan():Number {
        if (leftToRight == 0 && rightToLeft == 0) return 1 - leftToLeft * leftToLeft;
        return 0;
    }
    public function set pan(p:Number):void {
        leftToLeft = Math.sqrt(1 - p);
        leftToRight = 0;
        rightToRight = Math.sqrt(1 + p);
        rightToLeft = 0;
    }
}
}
