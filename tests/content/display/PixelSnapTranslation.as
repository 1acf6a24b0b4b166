package {
import tevix.display.*;
import tevix.geom.*;
// A snapped Bitmap moves to whole pixels as (t + f / 2) taken down to a
// multiple of f, t its translation in device units and f the antialias
// factor: at "high" (f = 4, a unit a quarter pixel) x = -0.5 px is -2 units,
// which snaps to 0; -0.75 px (-3) to -4; -1.5 px (-6) to -4; 1.25 px (5) to
// 4 and 1.75 px (7) to 8. A four-pixel Bitmap R G B W drawn so into a
// transparent 6 x 1 bitmap shows which of its pixels lands where.
// "auto" snaps only a Bitmap drawn one to one: unrotated, unmirrored, each
// scale within 2^-16 twips per twip of the factor / 20 (at "high" 1.0005
// is, 1.0009 is not, nor is a mirrored one); such a Bitmap is drawn at
// exactly its own size (at "low" a 400-pixel one at 1.002 shows its pixel
// 399 at 399) while its corners stay where the scale puts them (400.8, so
// pixel 400 repeats the edge pixel), unless it is opaque and copied.
public class PixelSnapTranslation extends Sprite {
  public function PixelSnapTranslation() {
    var src:BitmapData = new BitmapData(4, 1, false, 0);
    var colours:Array = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF];
    var names:Object = {"ffff0000": "R", "ff00ff00": "G", "ff0000ff": "B", "ffffffff": "W", "0": "."};
    for (var i:int = 0; i < 4; i++) src.setPixel(i, 0, colours[i]);
    for each (var mode:String in ["always", "auto"]) {
      var line:Array = [];
      for each (var x:Number in [0.25, 0.5, 0.75, 1.25, 1.75, -0.25, -0.5, -0.75, -1.5, -1.25]) {
        var b:Bitmap = new Bitmap(src, mode);
        b.x = x;
        var holder:Sprite = new Sprite();
        holder.addChild(b);
        var into:BitmapData = new BitmapData(6, 1, true, 0);
        into.drawWithQuality(holder, null, null, null, null, false, "high");
        var row:String = "";
        for (var p:int = 0; p < 6; p++) {
          var n:String = names[(into.getPixel32(p, 0) >>> 0).toString(16)];
          row += n ? n : "?";
        }
        line.push(x + " " + row);
      }
      trace(mode + ": " + line.join(", "));
    }
    var oneToOne:Array = [["auto 1.0005 at 0.5", 1.0005, 0.5], ["auto 1.0009 at 0.5", 1.0009, 0.5],
                          ["auto mirrored at 4.5", -1, 4.5]];
    for each (var c:Array in oneToOne) {
      var m:Bitmap = new Bitmap(src, "auto");
      m.scaleX = c[1];
      m.x = c[2];
      var h:Sprite = new Sprite();
      h.addChild(m);
      var t:BitmapData = new BitmapData(6, 1, true, 0);
      t.drawWithQuality(h, null, null, null, null, false, "high");
      var r:String = "";
      for (p = 0; p < 6; p++) {
        n = names[(t.getPixel32(p, 0) >>> 0).toString(16)];
        r += n ? n : "?";
      }
      trace(c[0] + ": " + r);
    }
    for each (var transparent:Boolean in [true, false]) {
      var wide:BitmapData = new BitmapData(400, 1, transparent, 0);
      for (i = 0; i < 400; i++) wide.setPixel32(i, 0, 0xFF000000 | i);
      var k:Bitmap = new Bitmap(wide, "never");
      k.scaleX = 1.002;
      var kh:Sprite = new Sprite();
      kh.addChild(k);
      var into2:BitmapData = new BitmapData(402, 1, true, 0);
      into2.drawWithQuality(kh, null, null, null, null, false, "low");
      var at:Function = function(x:int):String {
        var v:uint = into2.getPixel32(x, 0);
        return (v >>> 24) == 0 ? "." : String(v & 0xFFFF);
      };
      trace("never 1.002 at low, " + (transparent ? "transparent" : "opaque") + ": 399 shows " + at(399) +
            ", 400 shows " + at(400));
    }
  }
}
}
