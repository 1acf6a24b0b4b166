// movie: built
// qel: --frames 8
// clear() on a timeline's video character: the picture goes until another
// frame of the character is due, then the timeline shows its frames again.
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;

public class TimelineClear extends MovieClip {
    private var tick:int = 0;

    public function TimelineClear() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function shown(d:Video):String {
        var b:BitmapData = new BitmapData(32, 16, true, 0x12345678);
        b.draw(d);
        return d.videoWidth + "x" + d.videoHeight + " " + b.getPixel32(8, 8).toString(16) + " " +
               b.getPixel32(24, 8).toString(16);
    }

    private function onFrame(e:Event):void {
        ++tick;
        var v:Video = getChildByName("sorenson") as Video;
        var line:String = tick + " (frame " + currentFrame + "): " + shown(v);
        if (tick == 1 || tick == 3) {
            v.clear();
            line += ", cleared: " + shown(v);
        }
        trace(line);
    }
}
}
