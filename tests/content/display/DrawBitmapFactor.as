package {
import tevix.display.*;
import tevix.geom.*;
// A BitmapData source is rasterised at the anti-aliasing factor whenever it
// is not copied as it stands: draw() and drawWithQuality with no quality use
// the stage's factor, so a bitmap moved half a pixel or rotated has soft
// edges as a shape there has, and the two agree; a source of the target's
// own size at the identity (no colour transform, no blend) is copied at every
// quality, a named one too; "low" samples without smoothing.
public class DrawBitmapFactor extends Sprite {
  private static function row(b:BitmapData, y:int, n:int):String {
    var a:Array = [];
    for (var x:int = 0; x < n; x++) a.push((b.getPixel32(x, y) >>> 0).toString(16));
    return a.join(" ");
  }
  private static function soft(v:uint):Boolean { v &= 0xFF; return v > 0 && v < 255; }

  public function DrawBitmapFactor() {
    var white:BitmapData = new BitmapData(4, 4, false, 0xFFFFFF);
    var moved:Matrix = new Matrix(1, 0, 0, 1, 0.5, 0);
    var turned:Matrix = new Matrix();
    turned.rotate(0.5);
    turned.translate(3, 0);
    var shape:Shape = new Shape();
    shape.graphics.beginFill(0xFFFFFF);
    shape.graphics.drawRect(0.5, 0, 4, 4);

    var cases:Array = [["moved", moved, 8, 1], ["turned", turned, 8, 2]];
    for each (var c:Array in cases) {
      var plain:BitmapData = new BitmapData(8, 8, false, 0);
      plain.draw(white, c[1]);
      var unnamed:BitmapData = new BitmapData(8, 8, false, 0);
      unnamed.drawWithQuality(white, c[1], null, null, null, false, null);
      var low:BitmapData = new BitmapData(8, 8, false, 0);
      low.drawWithQuality(white, c[1], null, null, null, false, "low");
      var edges:int = 0, lowEdges:int = 0;
      for (var x:int = 0; x < 8; x++) {
        if (soft(plain.getPixel(x, c[3]))) edges++;
        if (soft(low.getPixel(x, c[3]))) lowEdges++;
      }
      trace(c[0] + ": soft edges " + edges + ", at low " + lowEdges + ", quality null the same: " +
            (row(plain, c[3], 8) == row(unnamed, c[3], 8)));
    }
    var s:BitmapData = new BitmapData(8, 4, false, 0);
    s.draw(shape);
    var b:BitmapData = new BitmapData(8, 4, false, 0);
    b.draw(white, moved);
    trace("bitmap as the shape: " + (row(s, 1, 6) == row(b, 1, 6)) + " (" + row(b, 1, 6) + ")");

    // Smoothing asked at "low" is not done: a stretched pair of pixels
    // keeps its two values; at "medium" it blends between them.
    var pair:BitmapData = new BitmapData(2, 1, false, 0);
    pair.setPixel(1, 0, 0xFFFFFF);
    for each (var sq:String in ["low", "medium"]) {
      var stretched:BitmapData = new BitmapData(8, 1, false, 0);
      stretched.drawWithQuality(pair, new Matrix(4, 0, 0, 1), null, null, null, true, sq);
      var blended:int = 0;
      for (x = 0; x < 8; x++) if (soft(stretched.getPixel(x, 0))) blended++;
      trace("smoothed at " + sq + ": " + blended + " blended pixels");
    }

    // Half red over blue, same size, identity: the stored pixels are copied.
    for each (var q:String in [null, "medium", "best"]) {
      var over:BitmapData = new BitmapData(2, 1, false, 0x0000FF);
      over.drawWithQuality(new BitmapData(2, 1, true, 0x80FF0000), null, null, null, null, false, q);
      var smaller:BitmapData = new BitmapData(3, 1, false, 0x0000FF);
      smaller.drawWithQuality(new BitmapData(2, 1, true, 0x80FF0000), null, null, null, null, false, q);
      trace("copied at " + q + ": " + row(over, 0, 2) + ", a smaller one composed: " + row(smaller, 0, 3));
    }
  }
}
}
