// A bitmap on the stage drawn through a shader filter whose kernel swaps
// red and blue, for shader_classes_test to read back from the host's PNG.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shader;
import tevix.display.Sprite;
import tevix.filters.ShaderFilter;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;

public class ShaderStage extends Sprite {
    private static const SWAP:String =
        "a501000000a4040053776170a1010200000c5f4f7574436f6f726400a1020403000f64737400a3000473726300300200f100" +
        "0010001d0300f302009300";

    public function ShaderStage() {
        var b:ByteArray = new ByteArray();
        for (var i:int = 0; i + 1 < SWAP.length; i += 2) b.writeByte(parseInt(SWAP.substr(i, 2), 16));
        var bd:BitmapData = new BitmapData(8, 4, false, 0xFF2060A0);
        bd.fillRect(new Rectangle(0, 0, 4, 4), 0xFFC08040);
        var bitmap:Bitmap = new Bitmap(bd);
        bitmap.x = 10;
        bitmap.y = 10;
        addChild(bitmap);
        bitmap.filters = [new ShaderFilter(new Shader(b))];
        trace("drawn " + bitmap.filters.length + " " + (bitmap.filters[0] is ShaderFilter));
    }
}
}
