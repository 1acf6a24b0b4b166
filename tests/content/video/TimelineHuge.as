// movie: built
// qel: --frames 5
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;

// A picture too wide to show (32767 pixels) shows nothing: not the picture
// before it; the next key picture shows again.
public class TimelineHuge extends MovieClip {
    private var frame:int = 0;

    public function TimelineHuge() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var v:Video = getChildByName("sorenson") as Video;
        var b:BitmapData = new BitmapData(32, 16, true, 0x12345678);
        b.draw(v);
        trace(frame + ": " + v.videoWidth + "x" + v.videoHeight + " " + b.getPixel32(8, 8).toString(16) + " " +
              b.getPixel32(24, 8).toString(16));
    }
}
}
