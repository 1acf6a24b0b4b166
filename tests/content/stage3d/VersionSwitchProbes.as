// What the Stage3D movies of each content version run: the back buffer's
// depth-and-stencil wish against the application descriptor's (which says
// false), and the texture checks a context keeps from the code that asked
// for it (from SWF 17: compressed textures of at least 4 by 4 that take
// pixels and only containers of their own format; mip levels below the
// level count. Before: any size, no pixels, the level count itself).
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display.BitmapData;
import tevix.display3D.textures.CubeTexture;
import tevix.display3D.textures.Texture;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class VersionSwitchProbes {
    private static var s3:Stage3D;
    private static var root:Sprite;

    public static function run(movie:Sprite):void {
        root = movie;
        s3 = root.stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            var kind:String = e is RangeError ? "RangeError" : e is ArgumentError ? "ArgumentError" : "Error";
            trace(what + ": " + kind + " " + e.errorID);
        }
    }

    private static function bytes(n:int):ByteArray {
        var b:ByteArray = new ByteArray();
        b.length = n;
        return b;
    }

    // One level of 4 x 4 raw DXT1 blocks: "VXF", the 24-bit length of the
    // rest, format 3, log2 width and height 2, one level, then the DXT1
    // part (one block, red over blue) and empty PVRTC and ETC1 parts.
    private static function dxt1Container():ByteArray {
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes("VXF");
        var body:Array = [3, 2, 2, 1, 0, 0, 8, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55, 0, 0, 0, 0, 0, 0];
        b.writeByte(0); b.writeByte(0); b.writeByte(body.length);
        for each (var v:int in body) b.writeByte(v);
        return b;
    }

    private static function created(e:Event):void {
        // One context: its dispose asks for no other.
        s3.removeEventListener("context3DCreate", created);
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        attempt("back buffer with depth and stencil", function ():void { c.configureBackBuffer(32, 32, 0); });
        attempt("back buffer without", function ():void { c.configureBackBuffer(32, 32, 0, false); });
        attempt("compressed 2x2", function ():void { c.createTexture(2, 2, "compressed", false); });
        attempt("compressed cube 2", function ():void { c.createCubeTexture(2, "compressed", false); });
        // Pixels into compressed textures, and mip levels at the level count.
        var packed:Texture = c.createTexture(4, 4, "compressed", false);
        attempt("pixels into compressed", function ():void { packed.uploadFromBitmapData(new BitmapData(4, 4)); });
        attempt("bytes into compressed", function ():void { packed.uploadFromByteArray(bytes(64), 0); });
        var big:Texture = c.createTexture(256, 256, "bgra", false);
        attempt("level 9 of 256, 4 bytes", function ():void { big.uploadFromByteArray(bytes(4), 0, 9); });
        attempt("level 9 of 256, 3 bytes", function ():void { big.uploadFromByteArray(bytes(3), 0, 9); });
        attempt("level 10 of 256", function ():void { big.uploadFromByteArray(bytes(4), 0, 10); });
        attempt("level 9 of 256 from a bitmap", function ():void { big.uploadFromBitmapData(new BitmapData(1, 1), 9); });
        var tiny:CubeTexture = c.createCubeTexture(1, "bgra", false);
        attempt("level 1 of a cube of 1, 1 byte", function ():void { tiny.uploadFromByteArray(bytes(1), 0, 0, 1); });
        attempt("level 1 of a cube of 1, no bytes", function ():void { tiny.uploadFromByteArray(bytes(0), 0, 0, 1); });
        var plain:Texture = c.createTexture(4, 4, "bgra", false);
        attempt("DXT1 container into bgra", function ():void { plain.uploadCompressedTextureFromByteArray(dxt1Container(), 0); });
        var later:Texture = c.createTexture(4, 4, "bgra", false);
        later.addEventListener("textureReady", function (e:Event):void { trace("async DXT1 into bgra: textureReady"); });
        later.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("async DXT1 into bgra: error " + e.errorID + " " + e.text); });
        attempt("async DXT1 container into bgra", function ():void { later.uploadCompressedTextureFromByteArray(dxt1Container(), 0, true); });
        // The upload ends on a later frame; then the context goes.
        var frames:int = 0;
        root.addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            if (++frames != 2) return;
            c.dispose();
            // The descriptor's rule comes before the disposed context's refusal.
            attempt("disposed, with depth and stencil", function ():void { c.configureBackBuffer(32, 32, 0, true); });
            attempt("disposed, without", function ():void { c.configureBackBuffer(32, 32, 0, false); });
        });
    }
}
}
