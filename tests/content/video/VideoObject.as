// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.display.DisplayObject;
import tevix.media.Video;

public class VideoObject extends Sprite {
    public function VideoObject() {
        var v:Video = new Video();
        addChild(v);
        trace("default " + v.width + "x" + v.height + " video " + v.videoWidth + "x" + v.videoHeight);
        var w:Video = new Video(100, 50);
        trace("sized " + w.width + "x" + w.height);
        w.deblocking = 9;
        trace("deblocking 9 -> " + w.deblocking);
        w.deblocking = -3;
        trace("deblocking -3 -> " + w.deblocking);
        w.deblocking = 4;
        trace("deblocking 4 -> " + w.deblocking);
        trace("smoothing " + w.smoothing);
        w.smoothing = true;
        trace("smoothing on " + w.smoothing);
        w.smoothing = false;
        trace("smoothing off " + w.smoothing);
        w.attachNetStream(null);
        w.attachCamera(null);
        try {
            w.attachNetStream(Object({}));
            trace("a plain object taken as a stream");
        } catch (e:TypeError) {
            trace("a plain object as a stream: TypeError " + e.errorID);
        }
        w.clear();
        trace("after attach and clear " + w.videoWidth + "x" + w.videoHeight);
        try {
            new Video(-1, 10);
            trace("negative size made");
        } catch (e:RangeError) {
            trace("negative size: RangeError " + e.errorID);
        }
        try {
            new Video(200000000, 200000000);
            trace("huge size made");
        } catch (e:RangeError) {
            trace("huge size: RangeError " + e.errorID);
        }
        trace(v is DisplayObject, String(v).indexOf("Video") >= 0);
    }
}
}
