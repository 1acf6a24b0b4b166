// movie: built
// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Video;

// A VP6 character and a VP6 character with alpha (the same colour picture
// under a flat alpha of 128), drawn over an opaque coloured background: the
// alpha one must be the blend of the colour one and the background.
public class TimelineVp6 extends MovieClip {
    private var frame:int = 0;

    public function TimelineVp6() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function over(d:DisplayObject, x:int, y:int):uint {
        var b:BitmapData = new BitmapData(32, 16, false, 0x2040c0);
        b.draw(d);
        return b.getPixel32(x, y);
    }

    private function channel(c:uint, shift:int):int {
        return (c >> shift) & 255;
    }

    private function onFrame(e:Event):void {
        ++frame;
        var v:Video = getChildByName("vp6") as Video;
        var a:Video = getChildByName("vp6a") as Video;
        if (!v || !a) {
            trace(frame + ": videos missing");
            return;
        }
        var line:String = frame + ": " + v.videoWidth + "x" + v.videoHeight + " " + a.videoWidth + "x" + a.videoHeight;
        var points:Array = [[3, 4], [8, 8], [20, 11], [30, 2]];
        for each (var pt:Array in points) {
            var c:uint = over(v, pt[0], pt[1]);
            var m:uint = over(a, pt[0], pt[1]);
            var worst:int = 0;
            var bg:Array = [0x20, 0x40, 0xc0];
            for (var k:int = 0; k < 3; ++k) {
                var shift:int = 16 - 8 * k;
                // Colour capped at the alpha, then over the background.
                var want:Number = Math.min(channel(c, shift), 128) + bg[k] * (255 - 128) / 255;
                worst = Math.max(worst, Math.abs(channel(m, shift) - want));
            }
            line += " | " + c.toString(16) + " " + m.toString(16) + (worst <= 2 ? " blend" : " off by " + worst);
        }
        trace(line);
    }
}
}
