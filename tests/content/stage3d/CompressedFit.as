// render-mode: direct
// qel: --frames 6
// The order of the checks that fit a decoded container to its texture:
// the size comes before the data's kind (a cube container of the wrong size
// into a 2D texture is a size mismatch, 3679); a cube texture first wants a
// square container (3678), then one of its size (3679), then a cube (3675).
// The asynchronous uploads report the same ids by "error" events.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.textures.TextureBase;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class CompressedFit extends Sprite {
    private var s3:Stage3D;

    public function CompressedFit() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }

    // Raw DXT1 blocks (format 3, 0x80 for a cube) of a log2w by log2h
    // picture with one level; only the DXT part is given.
    private static function container(log2w:int, log2h:int, cube:Boolean):ByteArray {
        var body:ByteArray = new ByteArray();
        body.writeByte((cube ? 0x80 : 0) | 3);
        body.writeByte(log2w);
        body.writeByte(log2h);
        body.writeByte(1);
        var blocks:int = Math.max(1, (1 << log2w) / 4) * Math.max(1, (1 << log2h) / 4);
        for (var face:int = 0; face < (cube ? 6 : 1); face++) {
            length24(body, blocks * 8);
            for (var b:int = 0; b < blocks * 8; b++) body.writeByte(b & 1 ? 0xF8 : 0);
            length24(body, 0);
            length24(body, 0);
        }
        var out:ByteArray = new ByteArray();
        out.writeUTFBytes("VXF");
        length24(out, body.length);
        out.writeBytes(body);
        return out;
    }
    private static function length24(b:ByteArray, n:int):void {
        b.writeByte(n >> 16);
        b.writeByte(n >> 8);
        b.writeByte(n);
    }

    private function created(e:Event):void {
        s3.removeEventListener("context3DCreate", created);
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var cases:Array = [
            ["8x8 cube into a 4x4 texture", c.createTexture(4, 4, "compressed", false), container(3, 3, true)],
            ["4x4 cube into a 4x4 texture", c.createTexture(4, 4, "compressed", false), container(2, 2, true)],
            ["8x4 into a cube of 8", c.createCubeTexture(8, "compressed", false), container(3, 2, false)],
            ["8x4 cube into a cube of 8", c.createCubeTexture(8, "compressed", false), container(3, 2, true)],
            ["8x8 into a cube of 4", c.createCubeTexture(4, "compressed", false), container(3, 3, false)],
            ["8x8 cube into a cube of 4", c.createCubeTexture(4, "compressed", false), container(3, 3, true)],
            ["4x4 into a cube of 4", c.createCubeTexture(4, "compressed", false), container(2, 2, false)],
            ["4x4 cube into a cube of 4", c.createCubeTexture(4, "compressed", false), container(2, 2, true)]];
        for each (var k:Array in cases) {
            try {
                k[1].uploadCompressedTextureFromByteArray(k[2], 0);
                trace(k[0] + ": ok");
            } catch (err:Error) {
                trace(k[0] + ": " + (err is ArgumentError ? "ArgumentError " : "Error ") + err.errorID);
            }
        }
        for each (var a:Array in cases) listen(a[1], a[0], a[2]);
    }

    private static function listen(t:TextureBase, name:String, data:ByteArray):void {
        t.addEventListener("textureReady", function (e:Event):void { trace(name + ", async: textureReady"); });
        t.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace(name + ", async: error " + e.errorID); });
        t["uploadCompressedTextureFromByteArray"](data, 0, true);
    }
}
}
