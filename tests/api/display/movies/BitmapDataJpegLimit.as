package {
import tevix.display.BitmapData;
import tevix.display.JPEGEncoderOptions;
import tevix.display.PNGEncoderOptions;
import tevix.display.Sprite;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;

// JPEG cannot hold an image wider than 65500 pixels: content whose version
// allows such a bitmap gets Error 3699 from the encoder, while PNG takes it.
public class BitmapDataJpegLimit extends Sprite {
    public function BitmapDataJpegLimit() {
        for each (var w:int in [65500, 65501]) {
            var b:BitmapData;
            try {
                b = new BitmapData(w, 1, false, 0xFF336699);
            } catch (e:Error) {
                trace(w + ": construction " + e.errorID);
                continue;
            }
            var line:String = w + ":";
            try {
                var jpeg:ByteArray = b.encode(new Rectangle(0, 0, w, 1), new JPEGEncoderOptions(50));
                line += " jpeg " + (jpeg.length > 0);
            } catch (e:Error) {
                line += " jpeg " + e.errorID + " " + e.name;
            }
            var png:ByteArray = b.encode(new Rectangle(0, 0, w, 1), new PNGEncoderOptions(true));
            line += " png " + (png.length > 0);
            trace(line);
            b.dispose();
        }
    }
}
}
