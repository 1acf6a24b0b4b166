// qel: --camera pattern --frames 30
// Loopback: the camera's pictures are shown as they are coded (Sorenson
// H.263 at the camera's quality) and decoded again; the frame numbers still
// read back from them. Two Video objects show the same pixels.
// The activity level at tick 28: the frames shown by then are those of
// camera_frames.py 24 1 27 15 (numbers 0, 2, 3, ... 16), so the last one
// coded is the 16th, a key picture (key-frame interval 15), measured against
// the picture before it, number 15. From 15 (01111) to 16 (10000) the cells
// of bits 0 to 4 turn over (x 110 to 159, 15 rows): the 16 x 16 blocks at x
// 112, 128 and 144 each change 16 x 15 pixels from luma 16 to 235, so
// S = 240 x 219 = 52560; d = (1 - 52560 / 65280) x 100 = 19, m = 19 +
// (3000 - 570) x 0.14 / 15 = 41, and the level (100 - 41) x 100 / 60 = 98.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraLoopback extends Sprite {
    private var cam:Camera;
    private var a:Video, b:Video;
    private var numbers:Array = [];
    private var same:Boolean = true;
    private var ticks:int = 0;

    public function CameraLoopback() {
        cam = Camera.getCamera();
        cam.setMode(160, 120, 15);
        cam.setQuality(0, 90);
        cam.setLoopback(true);
        trace("loopback " + cam.loopback + " quality " + cam.quality);
        a = new Video(160, 120);
        b = new Video(160, 120);
        b.x = 160;
        a.attachCamera(cam);
        b.attachCamera(cam);
        addChild(a);
        addChild(b);
        cam.addEventListener(Event.VIDEO_FRAME, onFrame);
        addEventListener(Event.ENTER_FRAME, onTick);
    }

    private function pixels(v:Video):BitmapData {
        var d:BitmapData = new BitmapData(160, 120, false, 0x808080);
        d.draw(v);
        return d;
    }

    private function onFrame(e:Event):void {
        var pa:BitmapData = pixels(a), pb:BitmapData = pixels(b);
        if (pa.compare(pb) !== 0) same = false;
        var n:int = 0;
        for (var cell:int = 0; cell < 16; ++cell) {
            var p:uint = pa.getPixel(5 + cell * 10, 7);
            n = n * 2 + ((p & 255) >= 128 ? 1 : 0);
        }
        numbers.push(n);
    }

    private function onTick(e:Event):void {
        if (++ticks != 28) return;
        var rising:Boolean = numbers.length > 10;
        for (var i:int = 1; i < numbers.length; ++i) if (numbers[i] <= numbers[i - 1]) rising = false;
        trace("frames decoded from the coded pictures rise: " + rising + " (" + numbers.length + " frames)");
        trace("both videos show the same pixels: " + same);
        trace("activityLevel while moving: " + cam.activityLevel);
    }
}
}
