package {
import tevix.display.*;
import tevix.geom.*;
// An opaque Bitmap shown at its own size on a whole pixel is copied into
// the target instead of rasterised: whatever was drawn before it is drawn
// first, or dropped where the Bitmap hides the whole target, and what comes
// after it draws over the copied pixels. Each case draws a shape under the
// Bitmap, the Bitmap, and an opaque whole-pixel rectangle over it, and
// compares with the same tree whose Bitmap sits in a "layer" parent (which
// rasterises it): the pixels are the same, at every quality, wherever the
// Bitmap lies against the target (inside, across each edge, outside, over
// all of it), and whether the target is opaque or transparent. A Bitmap of
// a transparent BitmapData (here every pixel at alpha 0xFF), one that is
// scaled or off a whole pixel, or one under a colour transform is not
// copied and gives the same pixels as well.
public class BitmapUnitCopy extends Sprite {
  private static function tree(bits:BitmapData, x:Number, y:Number, layered:Boolean, scale:Number,
                               ct:ColorTransform):Sprite {
    var t:Sprite = new Sprite();
    var under:Shape = new Shape();
    under.graphics.beginFill(0xC03020, 0.6);
    under.graphics.drawCircle(12, 8, 9.3);
    t.addChild(under);
    var b:Bitmap = new Bitmap(bits);
    b.x = x;
    b.y = y;
    b.scaleX = b.scaleY = scale;
    if (ct) b.transform.colorTransform = ct;
    if (layered) {
      var holder:Sprite = new Sprite();
      holder.blendMode = "layer";
      holder.addChild(b);
      t.addChild(holder);
    } else {
      t.addChild(b);
    }
    var over:Shape = new Shape();
    over.graphics.beginFill(0x10E040);
    over.graphics.drawRect(2, 3, 5, 4);
    t.addChild(over);
    return t;
  }

  public function BitmapUnitCopy() {
    var small:BitmapData = new BitmapData(20, 12, false, 0);
    small.noise(7, 0, 255, 7, false);
    var large:BitmapData = new BitmapData(40, 30, false, 0);
    large.noise(9, 0, 255, 7, false);
    var clear:BitmapData = new BitmapData(20, 12, true, 0);
    clear.noise(11, 0, 255, 7, false);
    var cases:Array = [
      ["inside", small, 2, 1, 1, null], ["across the left and top", small, -5, -3, 1, null],
      ["across the right and bottom", small, 9, 7, 1, null], ["outside", small, 30, 2, 1, null],
      ["over all of it", large, -3, -2, 1, null], ["transparent", clear, 2, 1, 1, null],
      ["scaled", small, 2, 1, 1.25, null], ["off a pixel", small, 2.3, 1, 1, null],
      ["under a colour transform", small, 2, 1, 1, new ColorTransform(1, 1, 1, 1, 10, 0, 0, 0)]];
    for each (var c:Array in cases) {
      var line:Array = [];
      for each (var q:String in ["low", "medium", "high", "best"]) {
        for each (var opaque:Boolean in [true, false]) {
          var a:BitmapData = new BitmapData(24, 16, !opaque, 0x80FFFFFF);
          var b:BitmapData = new BitmapData(24, 16, !opaque, 0x80FFFFFF);
          a.drawWithQuality(tree(c[1], c[2], c[3], false, c[4], c[5]), null, null, null, null, false, q);
          b.drawWithQuality(tree(c[1], c[2], c[3], true, c[4], c[5]), null, null, null, null, false, q);
          var d:Object = a.compare(b);
          line.push(q + (opaque ? " opaque " : " transparent ") + (d == 0 ? "same" : "differs") +
                    " " + (a.getPixel32(12, 8) >>> 0).toString(16));
        }
      }
      trace(c[0] + ": " + line.join(", "));
    }
  }
}
}
