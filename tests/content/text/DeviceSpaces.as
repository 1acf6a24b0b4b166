// qel: --frames 1
package {
import tevix.display.Sprite;
import tevix.geom.Rectangle;
import tevix.text.TextField;
import tevix.text.TextFormat;

// Device text: a space's advance is rounded to whole pixels and the pen
// then moves on to a whole pixel counted from the start of its run (the
// characters of one format), so the character after a space starts on a
// whole pixel of the run; every place in a run is its advances' sum from
// the run's start truncated to whole pixels.
public class DeviceSpaces extends Sprite {
    private function lefts(t:String, split:int = -1):String {
        var f:TextField = new TextField();
        f.width = 300;
        f.text = t;
        f.setTextFormat(new TextFormat("_sans", 12));
        if (split >= 0) {
            var red:TextFormat = new TextFormat();
            red.color = 0xFF0000;
            f.setTextFormat(red, split, t.length);
        }
        var s:String = "";
        for (var i:int = 0; i < t.length; i++) {
            var r:Rectangle = f.getCharBoundaries(i);
            s += (i ? " " : "") + (r ? String(Math.round(r.x * 1000) / 1000) : "null");
        }
        return s;
    }

    public function DeviceSpaces() {
        trace("a b: " + lefts("a b"));
        trace("ab  c: " + lefts("ab  c"));
        trace("x nbsp y: " + lefts("x\u00A0y"));
        trace("a | b in another format: " + lefts("a b", 1));
    }
}
}
