// swf-version: 10
package {
import tevix.display.Sprite;
import tevix.geom.Rectangle;
import tevix.text.*;
// Character boxes of scrolled fields before SWF 13: as CharBoxes, but a
// box's top counts the heights of the lines scrolled off the top too.
public class CharBoxesOld extends Sprite {
    public function CharBoxesOld() {
        var t:TextField = new TextField();
        t.width = 100; t.height = 40; t.multiline = true;
        // 4 pixels of leading under a 12-pixel font.
        t.defaultTextFormat = new TextFormat("_sans", 12, null, null, null, null, null, null, null, null, null, null, 4);
        t.text = "aa\rbb\rcc\rdd\ree";
        var m:TextLineMetrics = t.getLineMetrics(0);
        trace("line: ascent " + m.ascent + " descent " + m.descent + " leading " + m.leading + " height " + m.height);
        t.scrollV = 3;
        trace("scrollV " + t.scrollV + ": line 1 " + t.getCharBoundaries(3) + ", line 2 top " + t.getCharBoundaries(6).y +
              " height " + t.getCharBoundaries(6).height + ", line 3 top " + t.getCharBoundaries(9).y +
              ", line 4 top " + t.getCharBoundaries(12).y);
        var h:TextField = new TextField();
        h.width = 40; h.height = 20; h.type = "input";
        h.defaultTextFormat = new TextFormat("_sans", 12);
        h.text = "abcdefghijklmnopqrstuvwxyz";
        var a:Rectangle = h.getCharBoundaries(0), z:Rectangle = h.getCharBoundaries(25);
        h.scrollH = 30;
        trace("scrollH " + h.scrollH + ": a at " + h.getCharBoundaries(0).x + ", a and z moved " +
              (h.getCharBoundaries(0).x - a.x) + " " + (h.getCharBoundaries(25).x - z.x));
    }
}
}
