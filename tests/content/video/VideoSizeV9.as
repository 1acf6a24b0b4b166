// swf-version: 9
// qel: --frames 1
package {
import tevix.display.Sprite;
import tevix.media.Video;

public class VideoSizeV9 extends Sprite {
    public function VideoSizeV9() {
        var sizes:Array = [[2880, 10], [2881, 10], [10, 2881], [0, 0], [0, 50]];
        for each (var s:Array in sizes) {
            try {
                var v:Video = new Video(s[0], s[1]);
                trace(s[0] + "x" + s[1] + ": " + v.width + "x" + v.height);
            } catch (e:RangeError) {
                trace(s[0] + "x" + s[1] + ": RangeError " + e.errorID);
            }
        }
    }
}
}
