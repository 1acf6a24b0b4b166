// SoundTransform: a volume and the four gains of a left/right mix (how much
// of each input side goes to each output side). Holders (sprites, buttons)
// keep whole hundredths and hand out fresh copies.
package tevix.media {

import tevix.events.player_internal;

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

    // The transform as holders and the mixer keep it: whole hundredths
    // (truncated toward zero: 0.555 gives 55), in the order volume,
    // leftToLeft, leftToRight, rightToRight, rightToLeft; and back. Sprites,
    // buttons, channels and the mixer convert through these alone, so a
    // value read back is the one stored.
    player_internal static function hundredthsOf(t:SoundTransform):Array {
        return [int(t.volume * 100), int(t.leftToLeft * 100), int(t.leftToRight * 100), int(t.rightToRight * 100),
                int(t.rightToLeft * 100)];
    }
    player_internal static function transformOfHundredths(h:Array):SoundTransform {
        var t:SoundTransform = new SoundTransform();
        t.volume = h[0] / 100;
        t.leftToLeft = h[1] / 100;
        t.leftToRight = h[2] / 100;
        t.rightToRight = h[3] / 100;
        t.rightToLeft = h[4] / 100;
        return t;
    }
}
}
