// movie: built
// qel: --frames 4
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;

// Sorenson pictures in a VP6 character are refused at their first bytes (the
// coefficient partition they would declare starts past their end): the video
// shows nothing until the VP6 key picture that follows them.
public class TimelineVp6Sorenson extends MovieClip {
    private var frame:int = 0;

    public function TimelineVp6Sorenson() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++frame;
        var v:Video = getChildByName("video") as Video;
        var b:BitmapData = new BitmapData(32, 16, false, 0x2040c0);
        b.draw(v);
        var shown:int = 0;
        for (var y:int = 0; y < 16; ++y)
            for (var x:int = 0; x < 32; ++x)
                if (b.getPixel32(x, y) != 0xff2040c0) ++shown;
        trace(frame + ": " + v.videoWidth + "x" + v.videoHeight + ", " + shown + " of 512 pixels drawn");
    }
}
}
