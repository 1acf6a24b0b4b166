package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;

// Library subclasses of BitmapData and Bitmap: the movie binds LibImage and
// LibPicture to a 3 x 2 bitmap character and WrongKind to a shape. Then how
// a Bitmap's pixel snapping places it in a drawing made at quality "high".
public class LibraryBitmaps extends Sprite {
    private function hex(v:uint):String { return v.toString(16); }

    private function row(b:BitmapData):String {
        var out:Array = [];
        for (var y:int = 0; y < b.height; y++)
            for (var x:int = 0; x < b.width; x++)
                out.push(hex(b.getPixel32(x, y)));
        return out.join(" ");
    }

    // A 1 x 1 red Bitmap half a pixel from the left of its container, drawn
    // into a transparent 3 x 1 bitmap: the alpha of the three pixels.
    private function snapped(mode:String):String {
        var box:Sprite = new Sprite();
        var b:Bitmap = new Bitmap(new BitmapData(1, 1, false, 0xFFFF0000), mode);
        b.x = 0.5;
        box.addChild(b);
        var out:BitmapData = new BitmapData(3, 1, true, 0);
        out.drawWithQuality(box, null, null, null, null, false, "high");
        return mode + ": " + (out.getPixel32(0, 0) >>> 24) + " " + (out.getPixel32(1, 0) >>> 24) + " " +
               (out.getPixel32(2, 0) >>> 24);
    }

    public function LibraryBitmaps() {
        var image:BitmapData = new LibImage(0, 0);
        trace("image " + image.width + "x" + image.height + " " + image.transparent + " " + row(image));
        trace("is BitmapData " + (image is BitmapData) + ", own class " + (image is LibImage));
        var other:BitmapData = new LibImage(100, 100, false, 0xFF00FF00);
        trace("arguments unused " + other.width + "x" + other.height + " " + hex(other.getPixel32(0, 0)));
        // The copies are independent.
        other.setPixel32(0, 0, 0xFF0000FF);
        trace("independent " + hex(image.getPixel32(0, 0)) + " " + hex(other.getPixel32(0, 0)));
        var picture:LibPicture = new LibPicture();
        trace("picture " + picture.width + "x" + picture.height + " " + row(picture.bitmapData));
        var given:Bitmap = new LibPicture(new BitmapData(1, 1, false, 0xFF123456));
        trace("given wins " + given.width + "x" + given.height + " " + hex(given.bitmapData.getPixel32(0, 0)));
        var plain:BitmapData = new BitmapData(2, 2, false, 0xFF112233);
        trace("plain " + plain.width + "x" + plain.height + " " + hex(plain.getPixel32(1, 1)));
        try {
            new WrongKind(1, 1);
            trace("wrong kind: no error");
        } catch (e:Error) {
            trace("wrong kind: " + e.errorID + " " + e.name);
        }
        trace(snapped("never"));
        trace(snapped("always"));
        trace(snapped("auto"));
        trace("library: done");
    }
}
}

package {
import tevix.display.BitmapData;
public class LibImage extends BitmapData {
    public function LibImage(width:int, height:int, transparent:Boolean = true, fillColor:uint = 0xFFFFFFFF) {
        super(width, height, transparent, fillColor);
    }
}
}

package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
public class LibPicture extends Bitmap {
    public function LibPicture(data:BitmapData = null) {
        super(data);
    }
}
}

package {
import tevix.display.BitmapData;
public class WrongKind extends BitmapData {
    public function WrongKind(width:int, height:int) {
        super(width, height);
    }
}
}
