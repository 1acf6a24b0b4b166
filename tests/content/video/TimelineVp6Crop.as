// movie: built
// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;

// A VP6 character declared smaller than its coded picture (30 x 14 of 32 x
// 16) shows the picture's top-left part at one pixel per pixel: every pixel
// of its box equals the same pixel of the character of the coded size.
public class TimelineVp6Crop extends MovieClip {
    private var frame:int = 0;

    public function TimelineVp6Crop() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function pixels(d:DisplayObject):BitmapData {
        var b:BitmapData = new BitmapData(32, 16, false, 0x2040c0);
        b.draw(d);
        return b;
    }

    private function onFrame(e:Event):void {
        ++frame;
        var coded:Video = getChildByName("coded") as Video;
        var declared:Video = getChildByName("declared") as Video;
        if (!coded || !declared) {
            trace(frame + ": videos missing");
            return;
        }
        var a:BitmapData = pixels(coded), b:BitmapData = pixels(declared);
        var differ:int = 0, background:int = 0;
        for (var y:int = 0; y < 16; ++y)
            for (var x:int = 0; x < 32; ++x) {
                if (x < 30 && y < 14) {
                    if (a.getPixel32(x, y) != b.getPixel32(x, y)) ++differ;
                } else if (b.getPixel32(x, y) == 0xff2040c0) {
                    ++background;
                }
            }
        trace(frame + ": " + coded.videoWidth + "x" + coded.videoHeight + " " + declared.videoWidth + "x" +
              declared.videoHeight + ", pixels that differ " + differ + ", outside the box " + background + " of 92");
    }
}
}
