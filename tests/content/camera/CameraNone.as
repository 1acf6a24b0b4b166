// qel: --frames 3
// A device without a camera (qel without --camera, or with a file that
// cannot serve): Camera.getCamera answers null, the list of names is empty,
// and a Camera made by script reads zeros and shows nothing.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.geom.Rectangle;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.utils.ByteArray;

public class CameraNone extends Sprite {
    public function CameraNone() {
        trace("supported " + Camera.isSupported + ", names " + Camera.names.length);
        trace("getCamera() " + Camera.getCamera() + ", getCamera(\"0\") " + Camera.getCamera("0"));
        var c:Camera = new Camera();
        trace("made: " + c.width + "x" + c.height + " fps " + c.fps + " activityLevel " + c.activityLevel +
              " bandwidth " + c.bandwidth + " index " + c.index + " name " + c.name + " position " + c.position +
              " muted " + c.muted + " loopback " + c.loopback);
        c.setMode(320, 240, 15);
        c.setQuality(1000, 50);
        trace("after setters: " + c.width + " " + c.quality);
        var v:Video = new Video(32, 24);
        v.attachCamera(c);
        addChild(v);
        var b:BitmapData = new BitmapData(4, 4, false, 0x123456);
        c.drawToBitmapData(b);
        var bytes:ByteArray = new ByteArray();
        c.copyToByteArray(new Rectangle(0, 0, 4, 4), bytes);
        var vec:Vector.<uint> = new Vector.<uint>();
        c.copyToVector(new Rectangle(0, 0, 4, 4), vec);
        trace("copies: bitmap " + b.getPixel(0, 0).toString(16) + ", bytes " + bytes.length + ", vector " + vec.length);
        try {
            c.drawToBitmapData(null);
        } catch (e:TypeError) {
            trace("drawToBitmapData(null): " + e.errorID);
        }
        try {
            c.copyToByteArray(null, bytes);
        } catch (e:TypeError) {
            trace("copyToByteArray(null, ...): " + e.errorID);
        }
        try {
            c.copyToVector(new Rectangle(), null);
        } catch (e:TypeError) {
            trace("copyToVector(..., null): " + e.errorID);
        }
    }
}
}
