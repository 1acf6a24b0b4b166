package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.PixelSnapping;
import tevix.display.Sprite;

// Bitmap display objects from script: defaults, the option setters and
// their errors, and bounds that follow the BitmapData shown.
public class BitmapObjects extends Sprite {
    private function fails(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + e.name);
        }
    }

    public function BitmapObjects() {
        var empty:Bitmap = new Bitmap();
        trace("empty " + empty.bitmapData + " " + empty.pixelSnapping + " " + empty.smoothing + " " + empty.width + "x" + empty.height);
        var data:BitmapData = new BitmapData(30, 20, false, 0xFF336699);
        var b:Bitmap = new Bitmap(data, PixelSnapping.NEVER, true);
        trace("shown " + (b.bitmapData == data) + " " + b.pixelSnapping + " " + b.smoothing + " " + b.width + "x" + b.height);
        addChild(b);
        b.x = 5;
        trace("bounds " + b.getBounds(this));
        b.pixelSnapping = "always";
        fails("Auto", function():void { b.pixelSnapping = "Auto"; });
        fails("null snapping", function():void { b.pixelSnapping = null; });
        trace("still " + b.pixelSnapping);
        b.bitmapData = new BitmapData(4, 6);
        trace("resized " + b.width + "x" + b.height);
        b.bitmapData = null;
        trace("none " + b.width + "x" + b.height + " " + b.bitmapData);
        var gone:BitmapData = new BitmapData(2, 2);
        gone.dispose();
        fails("disposed", function():void { b.bitmapData = gone; });
        fails("disposed in constructor", function():void { new Bitmap(gone); });
        b.bitmapData = data;
        data.setPixel(0, 0, 0xFF0000);
        trace("shares pixels " + b.bitmapData.getPixel(0, 0).toString(16));
    }
}
}
