// movie: built
// qel: --frames 4
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;

public class TimelineFrames extends MovieClip {
    private var frame:int = 0;

    public function TimelineFrames() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function pixels(d:DisplayObject):String {
        var b:BitmapData = new BitmapData(32, 16, true, 0x12345678);
        b.draw(d);
        return b.getPixel32(8, 8).toString(16) + " " + b.getPixel32(24, 8).toString(16);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var v:Video = getChildByName("sorenson") as Video;
        var o:Video = getChildByName("other") as Video;
        if (!v || !o) {
            trace(frame + ": videos missing " + getChildByName("sorenson") + " " + getChildByName("other"));
            return;
        }
        trace(frame + ": " + v.videoWidth + "x" + v.videoHeight + " " + pixels(v) + " | other " + o.videoWidth +
              "x" + o.videoHeight + " " + pixels(o) + " | size " + v.width + "x" + v.height + " deblocking " + v.deblocking);
    }
}
}
