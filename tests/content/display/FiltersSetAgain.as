package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
import tevix.utils.ByteArray;
// Filters read back from a display object keep what they were set with: a
// displacement map filter its map bitmap, a shader filter its shader, so a
// list read back and set again draws as before. The map moves each pixel by
// (4 x 256 x 127) >> 8 = 508/256 pixels: source columns 3 and 4 (red 90 and
// 120) weighted 4 and 252 give red (90 x 4 + 120 x 252) >> 8 = 119.
public class FiltersSetAgain extends Sprite {
  // A shader that samples its input at the pixel and swaps the channels.
  private static const SWAP:String =
        "a501000000a4040053776170a1010200000c5f4f7574436f6f726400a1020403000f64737400a3000473726300300200f100" +
        "0010001d0300f302009300";
  private var out:BitmapData = new BitmapData(8, 4, false, 0);
  private function drawn():uint {
    out.fillRect(out.rect, 0);
    out.draw(this);
    return out.getPixel(2, 1);
  }
  public function FiltersSetAgain() {
    var s:BitmapData = new BitmapData(8, 4, false, 0);
    for (var x:int = 0; x < 8; x++) s.fillRect(new Rectangle(x, 0, 1, 4), 0xFF000000 | (x * 30) << 16 | 0x2040);
    var bm:Bitmap = new Bitmap(s);
    addChild(bm);
    var m:BitmapData = new BitmapData(8, 4, false, 0xFF8080);
    bm.filters = [new BlurFilter(1, 1, 0), new DisplacementMapFilter(m, new Point(0, 0), 1, 0, 4, 0, "clamp")];
    trace("map: red " + (drawn() >> 16));
    var f:Array = bm.filters;
    trace("read back: " + (f[1].mapBitmap == m) + " " + f[1].mapBitmap.width + " x " + f[1].mapBitmap.height);
    f[1].scaleX = 0;
    bm.filters = f;
    trace("scale 0: red " + (drawn() >> 16));
    f = bm.filters;
    f[1].scaleX = 4;
    bm.filters = f;
    trace("scale 4 again: red " + (drawn() >> 16));

    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i + 1 < SWAP.length; i += 2) b.writeByte(parseInt(SWAP.substr(i, 2), 16));
    var shader:Shader = new Shader(b);
    bm.filters = [new ShaderFilter(shader)];
    var first:uint = drawn();
    trace("shader: " + (first != 0x3c2040) + ", read back " + (bm.filters[0].shader == shader));
    bm.filters = bm.filters;
    trace("set again: " + bm.filters.length + " " + (drawn() == first));
    bm.filters = null;
    trace("none: " + bm.filters.length + " " + drawn().toString(16));
  }
}
}
