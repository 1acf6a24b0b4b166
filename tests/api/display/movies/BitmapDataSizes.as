package {
import tevix.display.BitmapData;
import tevix.display.Sprite;

// The sizes a BitmapData may have; the test runs it as content of several
// versions. Sizes whose memory would be large are only refused ones.
public class BitmapDataSizes extends Sprite {
    public function BitmapDataSizes() {
        var sizes:Array = [[2880, 1], [2881, 1], [1, 2881], [8191, 1], [8192, 1], [4096, 4095], [4096, 4096],
                           [107374183, 1], [30000, 30000]];
        var out:Array = [];
        for each (var s:Array in sizes) {
            try {
                var b:BitmapData = new BitmapData(s[0], s[1], false);
                out.push(b.width == s[0] ? "ok" : "wrong");
                b.dispose();
            } catch (e:Error) {
                out.push(e.errorID);
            }
        }
        trace(out.join(" "));
    }
}
}
