// qel: --camera pattern --frames 12
// The current frame copied out: drawToBitmapData into a bitmap (as far as
// it reaches), copyToByteArray of a rectangle partly outside the frame (the
// intersection alone, 4 bytes a pixel from the array's position, in its
// byte order), copyToVector into a longer vector (its length kept), and the
// errors of null and disposed destinations.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class CameraCopies extends Sprite {
    private var cam:Camera;
    private var video:Video;
    private var done:Boolean = false;

    public function CameraCopies() {
        cam = Camera.getCamera();
        cam.setMode(160, 120, 15);
        var b:BitmapData = new BitmapData(8, 8, false, 0x123456);
        cam.drawToBitmapData(b);
        trace("before any frame: bitmap keeps " + b.getPixel(0, 0).toString(16));
        video = new Video(160, 120);
        video.attachCamera(cam);
        addChild(video);
        cam.addEventListener(Event.VIDEO_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        if (done) return;
        done = true;
        var shown:BitmapData = new BitmapData(160, 120, false, 0);
        shown.draw(video);
        var small:BitmapData = new BitmapData(100, 50, true, 0);
        cam.drawToBitmapData(small);
        var same:Boolean = true;
        for (var y:int = 0; y < 50; y += 7)
            for (var x:int = 0; x < 100; x += 9)
                if (small.getPixel32(x, y) != uint(shown.getPixel32(x, y) | 0xFF000000)) same = false;
        trace("drawToBitmapData matches the Video: " + same);

        var bytes:ByteArray = new ByteArray();
        bytes.writeUTFBytes("abc");
        cam.copyToByteArray(new Rectangle(150.4, 110.6, 20, 20), bytes);
        trace("copyToByteArray of 10 x 9 inside: length " + bytes.length + ", position " + bytes.position);
        bytes.position = 3;
        var first:uint = bytes.readUnsignedInt();
        trace("big-endian first pixel matches: " + (first == uint(shown.getPixel32(150, 111) | 0xFF000000)));
        var little:ByteArray = new ByteArray();
        little.endian = Endian.LITTLE_ENDIAN;
        cam.copyToByteArray(new Rectangle(150, 111, 1, 1), little);
        little.position = 0;
        trace("little-endian pixel matches: " + (little.readUnsignedInt() == first));
        cam.copyToByteArray(new Rectangle(200, 200, 10, 10), bytes);
        trace("outside the frame: length " + bytes.length);

        var vec:Vector.<uint> = new Vector.<uint>(50);
        for (var i:int = 0; i < 50; ++i) vec[i] = 7;
        cam.copyToVector(new Rectangle(-2, 0, 4, 3), vec);
        trace("copyToVector of 2 x 3: length " + vec.length + ", after the copy " + vec[6] + ", first matches " +
              (vec[0] == uint(shown.getPixel32(0, 0) | 0xFF000000)));
        // Edges round to the nearest pixel, halves to the even one: x 20.5 to
        // 22.5 is pixels 20 and 21, x 21.5 to 23.5 pixels 22 and 23 (on the
        // ramp, below the frame number, where each pixel differs; the first
        // frames' white bar, 10 pixels wide from 4 x the frame number, is
        // left of them).
        var halves:Vector.<uint> = new Vector.<uint>();
        cam.copyToVector(new Rectangle(20.5, 60, 2, 1), halves);
        var halves2:Vector.<uint> = new Vector.<uint>();
        cam.copyToVector(new Rectangle(21.5, 60, 2, 1), halves2);
        var at:Function = function(x:int):uint { return uint(shown.getPixel32(x, 60) | 0xFF000000); };
        trace("ramp pixels differ: " + (at(20) != at(21) && at(21) != at(22) && at(22) != at(23)));
        trace("halves to even: " + halves.length + " from pixel 20 " + (halves[0] == at(20) && halves[1] == at(21)) +
              ", " + halves2.length + " from pixel 22 " + (halves2[0] == at(22) && halves2[1] == at(23)));
        var grow:Vector.<uint> = new Vector.<uint>();
        cam.copyToVector(new Rectangle(0, 0, 5, 2), grow);
        trace("into an empty vector: length " + grow.length);
        // Edges that are not numbers count as 0, infinite ones reach the
        // frame's edge; a fixed vector too short for the copy is not grown.
        var wide:Vector.<uint> = new Vector.<uint>();
        cam.copyToVector(new Rectangle(-0.2, 119, Infinity, 5), wide);
        trace("infinite width: length " + wide.length + ", first matches " +
              (wide.length > 0 && wide[0] == uint(shown.getPixel32(0, 119) | 0xFF000000)));
        var none:Vector.<uint> = new Vector.<uint>();
        cam.copyToVector(new Rectangle(0, NaN, 2, 1), none);
        trace("NaN top: length " + none.length);
        var fixed:Vector.<uint> = new Vector.<uint>(2, true);
        try {
            cam.copyToVector(new Rectangle(0, 0, 3, 1), fixed);
            trace("fixed vector grown: " + fixed.length);
        } catch (err:RangeError) {
            trace("fixed vector too short: RangeError " + err.errorID + ", length " + fixed.length);
        }
        cam.copyToVector(new Rectangle(3, 60, 2, 1), fixed);
        trace("fixed vector long enough: " + (fixed[0] == at(3)) + ", length " + fixed.length);

        var gone:BitmapData = new BitmapData(4, 4);
        gone.dispose();
        try {
            cam.drawToBitmapData(gone);
            trace("disposed bitmap drawn");
        } catch (err:ArgumentError) {
            trace("disposed destination: ArgumentError " + err.errorID);
        }
        try {
            cam.copyToVector(null, vec);
        } catch (err:TypeError) {
            trace("copyToVector(null, ...): TypeError " + err.errorID);
        }
    }
}
}
