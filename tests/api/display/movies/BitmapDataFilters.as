package {
import tevix.display.BitmapData;
import tevix.display.BitmapDataChannel;
import tevix.display.Sprite;
import tevix.filters.BlurFilter;
import tevix.filters.ColorMatrixFilter;
import tevix.filters.DisplacementMapFilter;
import tevix.filters.ShaderFilter;
import tevix.geom.Point;
import tevix.geom.Rectangle;

// BitmapData.applyFilter and generateFilterRect from script: where the
// output lands, the rectangles reported, a displacement map read from its
// bitmap, and the argument errors in the order content sees them.
public class BitmapDataFilters extends Sprite {
    public function BitmapDataFilters() {
        rects();
        applying();
        displacement();
        errors();
    }

    private function hex(v:uint):String { return v.toString(16); }

    private function fails(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + e.name);
        }
    }

    private function rects():void {
        var b:BitmapData = new BitmapData(20, 10, true, 0);
        var blur:BlurFilter = new BlurFilter(4, 2, 1);
        trace("blur rect " + b.generateFilterRect(new Rectangle(2, 3, 5, 4), blur));
        trace("clipped first " + b.generateFilterRect(new Rectangle(-5, -5, 10, 10), blur));
        trace("matrix rect " + b.generateFilterRect(new Rectangle(1, 1, 3, 3), new ColorMatrixFilter()));
    }

    private function applying():void {
        // Red to green, alpha kept: the matrix's output lands at the point.
        var swap:ColorMatrixFilter = new ColorMatrixFilter([0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 1, 0]);
        var src:BitmapData = new BitmapData(4, 4, false, 0xFFFF0000);
        var dst:BitmapData = new BitmapData(8, 8, false, 0xFF0000FF);
        dst.applyFilter(src, new Rectangle(1, 1, 2, 2), new Point(5, 5), swap);
        trace("matrix " + hex(dst.getPixel32(5, 5)) + " " + hex(dst.getPixel32(6, 6)) + " " +
              hex(dst.getPixel32(4, 4)) + " " + hex(dst.getPixel32(7, 7)));
        // A blur spreads a single opaque pixel over its neighbours.
        var dot:BitmapData = new BitmapData(9, 9, true, 0);
        dot.setPixel32(4, 4, 0xFFFFFFFF);
        var out:BitmapData = new BitmapData(9, 9, true, 0);
        out.applyFilter(dot, dot.rect, new Point(0, 0), new BlurFilter(3, 3, 1));
        trace("blur centre below opaque " + (out.getPixel32(4, 4) >>> 24 < 255) + ", neighbours " +
              (out.getPixel32(3, 4) >>> 24 > 0) + " " + (out.getPixel32(4, 5) >>> 24 > 0) + ", far " +
              hex(out.getPixel32(0, 0)));
        // Into itself: the source is read before anything is written.
        var self:BitmapData = new BitmapData(4, 1, false, 0xFF000000);
        self.setPixel(0, 0, 0xFF0000);
        self.setPixel(1, 0, 0x00FF00);
        self.applyFilter(self, new Rectangle(0, 0, 3, 1), new Point(1, 0), new ColorMatrixFilter());
        trace("into itself " + hex(self.getPixel(0, 0)) + " " + hex(self.getPixel(1, 0)) + " " +
              hex(self.getPixel(2, 0)) + " " + hex(self.getPixel(3, 0)));
    }

    private function displacement():void {
        // The map's red channel at 0 moves every pixel by -scaleX / 2.
        var map:BitmapData = new BitmapData(8, 1, false, 0xFF000000);
        var src:BitmapData = new BitmapData(8, 1, false, 0xFF000000);
        for (var x:int = 0; x < 8; x++) src.setPixel(x, 0, x * 16);
        var f:DisplacementMapFilter = new DisplacementMapFilter(map, new Point(0, 0), BitmapDataChannel.RED, 0,
                                                                4, 0, "clamp");
        var dst:BitmapData = new BitmapData(8, 1, false, 0xFF000000);
        dst.applyFilter(src, src.rect, new Point(0, 0), f);
        var line:Array = [];
        for (x = 0; x < 8; x++) line.push(dst.getPixel(x, 0));
        trace("displaced " + line.join(","));
        var flat:BitmapData = new BitmapData(8, 1, false, 0xFF800000);
        dst.applyFilter(src, src.rect, new Point(0, 0), new DisplacementMapFilter(flat, new Point(0, 0),
                                                                                 BitmapDataChannel.RED, 0, 4, 0));
        line = [];
        for (x = 0; x < 8; x++) line.push(dst.getPixel(x, 0));
        trace("centred map " + line.join(","));
    }

    private function errors():void {
        var b:BitmapData = new BitmapData(4, 4);
        var r:Rectangle = b.rect;
        var p:Point = new Point(0, 0);
        var blur:BlurFilter = new BlurFilter();
        fails("null source", function():void { b.applyFilter(null, r, p, blur); });
        fails("null rect", function():void { b.applyFilter(b, null, p, blur); });
        fails("null point", function():void { b.applyFilter(b, r, null, blur); });
        fails("null filter", function():void { b.applyFilter(b, r, p, null); });
        fails("shader filter", function():void { b.applyFilter(b, r, p, new ShaderFilter()); });
        fails("rect null rect", function():void { b.generateFilterRect(null, blur); });
        fails("rect null filter", function():void { b.generateFilterRect(r, null); });
        var gone:BitmapData = new BitmapData(4, 4);
        gone.dispose();
        fails("disposed source", function():void { b.applyFilter(gone, r, p, blur); });
        fails("disposed target", function():void { gone.applyFilter(b, r, p, blur); });
        fails("disposed rect", function():void { gone.generateFilterRect(r, blur); });
    }
}
}
