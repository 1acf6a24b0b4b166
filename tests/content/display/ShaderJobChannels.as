// qel: --frames 1
package {
import tevix.display.*;
import tevix.utils.*;
// A tint kernel's channels: samples of a premultiplied BitmapData come in as
// channel / 255 (premultiplied, a transparent pixel as zeros), the products
// leave as floats into a ByteArray, as premultiplied words into a
// transparent BitmapData (read back straight) and into an opaque one with
// alpha 255 and the premultiplied colour.
public class ShaderJobChannels extends Sprite {
  private static const TINT:String =
    "a501000000a4040054696e74a00c76656e646f720051454c00a00876657273696f6e000002a1010200000c5f4f7574436f6f7264" +
    "00a1020403000f64737400a3000473726300a1010401000f74696e7400a20464656661756c7456616c7565003f8000003f0000003e" +
    "8000003f800000a2046d696e56616c75650000000000000000000000000000000000a10108018008737465707300a20864656661756c" +
    "7456616c7565000003300300f100001000030300f301001b00";
  public function ShaderJobChannels() {
    var code:ByteArray = new ByteArray();
    for (var i:int = 0; i + 1 < TINT.length; i += 2) code.writeByte(parseInt(TINT.substr(i, 2), 16));
    var shader:Shader = new Shader(code);
    var src:BitmapData = new BitmapData(3, 1, true, 0);
    src.setPixel32(0, 0, 0x80FF8040); src.setPixel32(1, 0, 0xFF102030); src.setPixel32(2, 0, 0x00FFFFFF);
    shader.data.src.input = src;
    shader.data.tint.value = [1, 0.5, 0.25, 1];
    var out:ByteArray = new ByteArray(); out.endian = Endian.LITTLE_ENDIAN;
    new ShaderJob(shader, out, 3, 1).start(true);
    out.position = 0;
    var s:String = "";
    while (out.bytesAvailable >= 4) s += " " + out.readFloat().toFixed(6);
    trace("floats" + s);
    var bd:BitmapData = new BitmapData(3, 1, true, 0);
    new ShaderJob(shader, bd).start(true);
    trace("bitmap " + bd.getPixel32(0, 0).toString(16) + " " + bd.getPixel32(1, 0).toString(16) + " " + bd.getPixel32(2, 0).toString(16));
    var bd2:BitmapData = new BitmapData(3, 1, false, 0);
    new ShaderJob(shader, bd2).start(true);
    trace("opaque " + bd2.getPixel32(0, 0).toString(16) + " " + bd2.getPixel32(1, 0).toString(16) + " " + bd2.getPixel32(2, 0).toString(16));
  }
}
}
