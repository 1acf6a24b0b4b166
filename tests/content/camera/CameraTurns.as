// qel: --camera pattern --frames 40 --input @DIR@/turns-input.txt
// window: <autoOrients>true</autoOrients>
// The pattern camera while the device turns and the stage follows: the
// camera turns its frames by the stage's orientation (rows and pixels over
// in the upside-down and landscape-left orientations), and the host's
// camera gives them as a sensor fixed to the device does, so the Video
// shows them upright in every orientation: the frame number reads back
// from the top band, left to right, and rises.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraTurns extends Sprite {
    private var cam:Camera;
    private var video:Video;
    private var last:int = -1;
    private var orientation:String = "";
    private var read:Array = [];

    public function CameraTurns() {
        cam = Camera.getCamera();
        cam.setMode(160, 120, 30);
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
        // The white bar, 10 pixels wide, starts at 4 x the number.
        var bar:uint = b.getPixel((n * 4 + 2) % 160, 60);
        return bar == 0xFFFFFF ? n : -2;
    }

    private function onFrame(e:Event):void {
        var n:int = decode();
        var rising:Boolean = n > last;
        if (n >= 0) last = n;
        if (stage.orientation != orientation) {
            orientation = stage.orientation;
            read.push(orientation);
        }
        read.push(n < 0 ? "unreadable" : rising ? "up" : "again");
    }

    private function onTick(e:Event):void {
        if (video.parent == null) return;
        if (stage.orientation == "default" && read.indexOf("rotatedLeft") >= 0 &&
            read[read.length - 2] == "default") {
            // Squeeze runs of the same word: one per orientation.
            var out:Array = [];
            for each (var w:String in read) if (out.length == 0 || out[out.length - 1] != w) out.push(w);
            trace(out.join(" "));
            removeChild(video);
        }
    }
}
}
