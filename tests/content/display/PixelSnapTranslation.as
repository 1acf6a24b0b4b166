package {
import tevix.display.*;
import tevix.geom.*;
// A snapped Bitmap moves to whole pixels as (t + f / 2) taken down to a
// multiple of f, t its translation in device units and f the antialias
// factor: at "high" (f = 4, a unit a quarter pixel) x = -0.5 px is -2 units,
// which snaps to 0; -0.75 px (-3) to -4; -1.5 px (-6) to -4; 1.25 px (5) to
// 4 and 1.75 px (7) to 8. A four-pixel Bitmap R G B W drawn so into a
// transparent 6 x 1 bitmap shows which of its pixels lands where.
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
  }
}
}
