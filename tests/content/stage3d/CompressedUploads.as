// render-mode: direct
// qel: --frames 8
// with: ShaderBytes.as
// Compressed texture containers uploaded from script: the header's faults
// throw at once (synchronous or not); a synchronous upload that does not fit
// the texture throws its error; a good 4x4 DXT1 container (red over its top
// half, blue under it) is drawn and read back. With async the call returns
// at once and a later frame dispatches "textureReady" (the texture then
// draws), or "error" with the id of what did not fit; an asynchronous
// upload replaced by another upload, dropped by the texture's dispose or by
// its context's tells nothing (and the disposed context refuses more).
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DProgramType;
import tevix.display3D.Context3DTextureFormat;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.display3D.textures.CubeTexture;
import tevix.display3D.textures.Texture;
import tevix.display3D.textures.TextureBase;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class CompressedUploads extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var indices:IndexBuffer3D;
    private var frames:int = 0;
    private var later:Texture;

    public function CompressedUploads() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
    }

    // A container of DXT1 blocks: "VXF", the 24-bit length of the rest,
    // the format (3: raw DXT1, 0x80 for a cube), log2 width and height,
    // the level count, then for each face and level the three parts
    // (DXT, PVRTC, ETC1) each behind a 24-bit length; only DXT is given.
    private static function container(log2Size:int, levels:int, cube:Boolean, format:int = 3):ByteArray {
        var body:ByteArray = new ByteArray();
        body.writeByte((cube ? 0x80 : 0) | format);
        body.writeByte(log2Size);
        body.writeByte(log2Size);
        body.writeByte(levels);
        for (var face:int = 0; face < (cube ? 6 : 1); face++)
            for (var level:int = 0; level < levels; level++) {
                var blocks:int = Math.max(1, (1 << (log2Size - level)) / 4);
                blocks *= blocks;
                length24(body, blocks * 8);
                for (var b:int = 0; b < blocks; b++) {
                    // colour 0 red, colour 1 blue; rows 0-1 take colour 0, rows 2-3 colour 1
                    body.writeByte(0x00); body.writeByte(0xF8);
                    body.writeByte(0x1F); body.writeByte(0x00);
                    body.writeByte(0x00); body.writeByte(0x00);
                    body.writeByte(0x55); body.writeByte(0x55);
                }
                length24(body, 0);
                length24(body, 0);
            }
        var out:ByteArray = new ByteArray();
        out.writeUTFBytes("VXF");
        length24(out, body.length);
        out.writeBytes(body);
        return out;
    }
    // A raw container whose only blocks are PVRTC (2 x 2 blocks for 4 x 4):
    // colour A opaque red, B opaque blue, rows 0-1 modulated to A, rows 2-3
    // to B; a device without PVRTC decodes it in software.
    private static function pvrtcContainer():ByteArray {
        var body:ByteArray = new ByteArray();
        body.writeByte(3);
        body.writeByte(2);
        body.writeByte(2);
        body.writeByte(1);
        length24(body, 0);
        length24(body, 32);
        for (var b:int = 0; b < 4; b++) {
            body.writeByte(0x00); body.writeByte(0x00); body.writeByte(0xFF); body.writeByte(0xFF);
            body.writeByte(0x00); body.writeByte(0xFC); body.writeByte(0x1F); body.writeByte(0x80);
        }
        length24(body, 0);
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
    private static function bytes(list:Array):ByteArray {
        var b:ByteArray = new ByteArray();
        for each (var v:int in list) b.writeByte(v);
        return b;
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            var kind:String = e is RangeError ? "RangeError" : e is ArgumentError ? "ArgumentError" :
                              e is TypeError ? "TypeError" : "Error";
            trace(what + ": " + e.errorID + " " + kind);
        }
    }

    private function listen(t:TextureBase, name:String):void {
        t.addEventListener("textureReady", function (e:Event):void {
            trace(name + " textureReady " + (e.target == t) + " bubbles " + e.bubbles + " cancelable " + e.cancelable);
        });
        t.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace(name + " error " + e.errorID); });
    }

    private function draw(t:Texture):String {
        c.setTextureAt(0, t);
        c.clear(0, 1, 0, 1);
        c.drawTriangles(indices);
        var shot:BitmapData = new BitmapData(32, 32, true, 0);
        c.drawToBitmapData(shot);
        c.present();
        return "top " + shot.getPixel32(16, 4).toString(16) + " bottom " + shot.getPixel32(16, 28).toString(16);
    }

    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram(1));
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1,  1, -1, 1, 1]), 0, 4);
        indices = c.createIndexBuffer(6);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        c.setProgram(program);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([1, 1, 1, 1]));

        var t:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        var cube:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.COMPRESSED, false);
        var good:ByteArray = container(2, 1, false);
        var wrongLetter:ByteArray = container(2, 1, false);
        wrongLetter[2] = 0x47;
        var shifted:ByteArray = bytes([1, 2, 3]);
        shifted.position = 3;
        shifted.writeBytes(good);
        var faults:Array = [
            ["null data", null, 0],
            ["five bytes", bytes([0x56, 0x58, 0x46, 0, 0]), 0],
            ["length past the end", bytes([0x56, 0x58, 0x46, 0, 0, 100]), 0],
            ["offset past the end", good, good.length],
            ["offset 2^31", good, 0x80000000],
            ["wrong letter", wrongLetter, 0],
        ];
        for each (var f:Array in faults) {
            attempt(f[0], function ():void { t.uploadCompressedTextureFromByteArray(f[1], f[2]); });
            attempt(f[0] + " async", function ():void { t.uploadCompressedTextureFromByteArray(f[1], f[2], true); });
        }
        attempt("format code 6", function ():void { t.uploadCompressedTextureFromByteArray(container(2, 1, false, 6), 0); });
        attempt("8x8 into 4x4", function ():void { t.uploadCompressedTextureFromByteArray(container(3, 1, false), 0); });
        attempt("2D into a cube", function ():void { cube.uploadCompressedTextureFromByteArray(good, 0); });
        attempt("cube into a cube", function ():void { cube.uploadCompressedTextureFromByteArray(container(2, 1, true), 0); });
        attempt("cube into 2D", function ():void { t.uploadCompressedTextureFromByteArray(container(2, 1, true), 0); });
        attempt("good at offset 3", function ():void { t.uploadCompressedTextureFromByteArray(shifted, 3); });
        trace("drawn: " + draw(t));
        var pvrtc:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        attempt("PVRTC only", function ():void { pvrtc.uploadCompressedTextureFromByteArray(pvrtcContainer(), 0); });
        trace("PVRTC drawn: " + draw(pvrtc));

        // Asynchronous: the events come on a later frame.
        later = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        listen(later, "later");
        var wrongSize:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        listen(wrongSize, "wrongSize");
        var replaced:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        listen(replaced, "replaced");
        var dropped:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        listen(dropped, "dropped");
        var cubeLater:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.COMPRESSED, false);
        listen(cubeLater, "cubeLater");
        var source:ByteArray = container(2, 1, false);
        attempt("later async", function ():void { later.uploadCompressedTextureFromByteArray(source, 0, true); });
        source[12] = 0x12; // the caller's bytes change after the call: the upload keeps its copy
        attempt("wrongSize async", function ():void { wrongSize.uploadCompressedTextureFromByteArray(container(3, 1, false), 0, true); });
        attempt("replaced async", function ():void { replaced.uploadCompressedTextureFromByteArray(good, 0, true); });
        attempt("replaced sync", function ():void { replaced.uploadCompressedTextureFromByteArray(good, 0); });
        attempt("dropped async", function ():void { dropped.uploadCompressedTextureFromByteArray(good, 0, true); });
        dropped.dispose();
        attempt("cubeLater async", function ():void { cubeLater.uploadCompressedTextureFromByteArray(good, 0, true); });
        trace("asked");
        addEventListener(Event.ENTER_FRAME, frame);
    }

    private function frame(e:Event):void {
        frames++;
        trace("frame " + frames);
        if (frames == 3) {
            trace("later drawn: " + draw(later));
            var last:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
            listen(last, "last");
            attempt("last async", function ():void { last.uploadCompressedTextureFromByteArray(container(2, 1, false), 0, true); });
            s3.removeEventListener("context3DCreate", created);
            c.dispose();
            trace("context disposed");
            attempt("upload after the context's dispose", function ():void {
                last.uploadCompressedTextureFromByteArray(container(2, 1, false), 0, true);
            });
        }
        if (frames == 5) removeEventListener(Event.ENTER_FRAME, frame);
    }
}
}
