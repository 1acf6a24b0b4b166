package {
import tevix.display.*;
import tevix.geom.*;
// BitmapData.draw composes its source over the pixels there (a smaller
// bitmap, one transparent bitmap under a matrix over another), except that
// a bitmap of the target's own size drawn plainly (identity, no colour
// transform, no blend, whole clip) is copied as it is stored; and the
// blend mode given applies to bitmap and display-object sources alike
// (0x804020 under 0x4080C0), standing in for the object's own; "alpha"
// and "erase" keep or clear a transparent bitmap's pixels by the source's
// coverage. A bitmap moved half a pixel covers its first column half (the
// picture is rasterised at the stage's anti-aliasing).
public class BitmapDataDrawing extends Sprite {
  private static function hex(v:uint):String { return v.toString(16); }
  private static function square(colour:uint):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(colour);
    s.graphics.drawRect(0, 0, 2, 2);
    return s;
  }
  // Pixels neither black nor white.
  private static function partial(b:BitmapData):int {
    var n:int = 0;
    for (var y:int = 0; y < b.height; y++)
      for (var x:int = 0; x < b.width; x++) {
        var p:uint = b.getPixel(x, y) & 0xFF;
        if (p != 0 && p != 0xFF) n++;
      }
    return n;
  }
  public function BitmapDataDrawing() {
    var dst:BitmapData = new BitmapData(2, 2, false, 0xFF0000);
    dst.draw(new BitmapData(2, 2, true, 0));
    trace("clear over red, same size: " + hex(dst.getPixel32(0, 0)));
    dst = new BitmapData(3, 3, false, 0xFF0000);
    dst.draw(new BitmapData(3, 3, true, 0x80000000));
    trace("half black over red, same size: " + hex(dst.getPixel32(0, 0)));
    dst = new BitmapData(3, 3, false, 0xFF0000);
    dst.draw(new BitmapData(2, 2, true, 0x80000000));
    trace("half black over red, smaller: " + hex(dst.getPixel32(0, 0)) + " " + hex(dst.getPixel32(2, 2)));
    var t:BitmapData = new BitmapData(2, 2, true, 0x80FF0000);
    t.draw(new BitmapData(2, 2, true, 0x800000FF), new Matrix(1, 0, 0, 1, 0.5, 0));
    trace("half blue over half red: " + hex(t.getPixel32(0, 0)));
    for each (var mode:String in ["normal", "layer", "multiply", "screen", "lighten", "darken", "difference", "add",
                                  "subtract", "invert", "overlay", "hardlight"]) {
      var a:BitmapData = new BitmapData(2, 2, false, 0x804020);
      a.draw(new BitmapData(2, 2, false, 0x4080C0), null, null, mode);
      var b:BitmapData = new BitmapData(2, 2, false, 0x804020);
      b.draw(square(0x4080C0), null, null, mode);
      trace(mode + ": bitmap " + hex(a.getPixel(0, 0)) + ", shape " + hex(b.getPixel(0, 0)));
    }
    var own:Shape = square(0x4080C0);
    own.blendMode = "add";
    var c:BitmapData = new BitmapData(2, 2, false, 0x804020);
    c.draw(own, null, null, "multiply");
    trace("multiply over the shape's add: " + hex(c.getPixel(0, 0)) + ", its own still " + own.blendMode);
    var e:BitmapData = new BitmapData(2, 2, true, 0xFF804020);
    e.draw(new BitmapData(1, 1, true, 0xFF000000), null, null, "erase");
    trace("erase: " + hex(e.getPixel32(0, 0)) + " " + hex(e.getPixel32(1, 1)));
    var k:BitmapData = new BitmapData(2, 2, true, 0xFF804020);
    k.draw(square(0x123456), new Matrix(0.5, 0, 0, 0.5), new ColorTransform(1, 1, 1, 0.5), "alpha");
    trace("alpha: " + hex(k.getPixel32(0, 0)) + " " + hex(k.getPixel32(1, 1)));
    var o:BitmapData = new BitmapData(2, 2, false, 0x804020);
    o.draw(new BitmapData(2, 2, true, 0xFF000000), null, null, "erase");
    trace("erase on an opaque bitmap: " + hex(o.getPixel32(0, 0)));
    var ring:Shape = new Shape();
    ring.graphics.beginFill(0);
    ring.graphics.drawCircle(10, 10, 8.3);
    var plain:BitmapData = new BitmapData(20, 20, false, 0xFFFFFF);
    plain.draw(ring);
    var low:BitmapData = new BitmapData(20, 20, false, 0xFFFFFF);
    low.drawWithQuality(ring, null, null, null, null, false, "low");
    trace("a circle's edge, stage quality: " + (partial(plain) > 0) + ", low: " + partial(low));
    // A smoothed bitmap fill of two columns, black and white, each 8 wide.
    var tile:BitmapData = new BitmapData(2, 1, false, 0);
    tile.setPixel(1, 0, 0xFFFFFF);
    var tiled:Shape = new Shape();
    tiled.graphics.beginBitmapFill(tile, new Matrix(8, 0, 0, 8), false, true);
    tiled.graphics.drawRect(0, 0, 16, 8);
    var grey:Array = [];
    for each (var q:String in ["low", "high", "best"]) {
      var f:BitmapData = new BitmapData(16, 8, false, 0xFF0000);
      f.drawWithQuality(tiled, null, null, null, null, false, q);
      grey.push(q + " " + partial(f));
    }
    trace("a smoothed fill, pixels between black and white: " + grey.join(", "));
  }
}
}
