package {
import tevix.display.*;
import tevix.geom.*;
// Reads at the edges of a BitmapData and a Bitmap's pixel snapping:
// alpha 0 stores 0 (setPixel32 of 0x00FF0000 reads back 0; setPixel on such
// a pixel keeps it 0); x = width and y = height read 0; an opaque bitmap
// reads alpha 0xFF. A Bitmap snapped "always" at 4 units a pixel moves by
// whole pixels: x = 1.25 (5 units) lands at 1, x = 1.75 (7 units) at 2,
// copied exactly; "never" at 1.25 blends its edges. A Bitmap of a disposed
// BitmapData draws nothing.
public class BitmapSnapAndReads extends Sprite {
  private static function hex(v:uint):String { return v.toString(16); }
  private static function placed(x:Number, snapping:String):String {
    var holder:Sprite = new Sprite();
    var bm:Bitmap = new Bitmap(new BitmapData(2, 1, false, 0xFFFFFF), snapping);
    bm.x = x;
    holder.addChild(bm);
    var into:BitmapData = new BitmapData(6, 1, false, 0);
    into.drawWithQuality(holder, null, null, null, null, false, "high");
    var a:Array = [];
    for (var i:int = 0; i < 6; i++) a.push(into.getPixel(i, 0) & 0xFF);
    return a.join(" ");
  }

  public function BitmapSnapAndReads() {
    var t:BitmapData = new BitmapData(2, 2, true, 0);
    t.setPixel32(0, 0, 0x00FF0000);
    t.setPixel(1, 0, 0x00FF00);
    var o:BitmapData = new BitmapData(2, 2, false, 0x123456);
    trace("alpha 0: " + hex(t.getPixel32(0, 0)) + " " + hex(t.getPixel32(1, 0)) + ", past the edge " +
          hex(o.getPixel32(2, 0)) + " " + hex(o.getPixel32(0, 2)) + ", opaque " + hex(o.getPixel32(1, 1)));
    trace("always 1.25: " + placed(1.25, "always"));
    trace("always 1.75: " + placed(1.75, "always"));
    var soft:Array = placed(1.25, "never").split(" ");
    trace("never 1.25: edges soft " + (int(soft[1]) > 0 && int(soft[1]) < 255 && int(soft[3]) > 0 && int(soft[3]) < 255));
    var gone:BitmapData = new BitmapData(2, 1, false, 0xFFFFFF);
    var holder:Sprite = new Sprite();
    holder.addChild(new Bitmap(gone));
    gone.dispose();
    var into:BitmapData = new BitmapData(4, 1, false, 0);
    into.draw(holder);
    trace("disposed: " + hex(into.getPixel(0, 0)) + " " + hex(into.getPixel(1, 0)));
  }
}
}
