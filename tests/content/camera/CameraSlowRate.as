// qel: --camera pattern --frames 251
// A rate below one a second: setMode(160, 120, 0.4) keeps fps 0.4 and the
// camera still delivers. The device is asked for one frame a second (0.4
// rounds to none, a camera that would never deliver), and the rate limit
// takes a frame when 2.5 s have passed since the last one taken, or when
// the mean of that time and the one kept before it reaches 2.5 s. The
// frames and ticks are camera_frames.py 24 1 250 1 0.4 (the pattern's
// number is the device's frame: one a second); currentFPS is the last
// interval's, 2 s.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraSlowRate extends Sprite {
    private var cam:Camera;
    private var video:Video;
    private var seen:Array = [];
    private var ticks:int = 0;

    public function CameraSlowRate() {
        cam = Camera.getCamera();
        cam.setMode(160, 120, 0.4);
        trace("setMode(160, 120, 0.4) -> " + cam.width + "x" + cam.height + " at " + cam.fps);
        video = new Video(160, 120);
        video.attachCamera(cam);
        addChild(video);
        cam.addEventListener(Event.VIDEO_FRAME, onFrame);
        addEventListener(Event.ENTER_FRAME, onTick);
    }

    private function decode():int {
        var b:BitmapData = new BitmapData(160, 120, false, 0x808080);
        b.draw(video);
        var n:int = 0;
        for (var cell:int = 0; cell < 16; ++cell) {
            var p:uint = b.getPixel(5 + cell * 10, 7);
            var luma:int = (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
            if (luma > 64 && luma < 192) return -1;
            n = n * 2 + (luma >= 192 ? 1 : 0);
        }
        return n;
    }

    private function onFrame(e:Event):void {
        seen.push(decode() + "@" + ticks);
    }

    private function onTick(e:Event):void {
        if (++ticks != 250) return;
        trace("frames " + seen.join(" "));
        trace("fps " + cam.fps + " currentFPS " + cam.currentFPS);
    }
}
}
