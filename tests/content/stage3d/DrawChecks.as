// render-mode: direct
// swf-version: 17
// qel: --frames 6
// debug-mode
// with: ShaderBytes.as
// The draw checks of a context with error checking on, each traced with
// its class, id and message, then compressed containers with bad headers
// and sections, synchronously and asynchronously (the error event's id).
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.*;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
import tevix.utils.getQualifiedClassName;

public class DrawChecks extends Sprite {
    private var s3:Stage3D;
    private var frame:int = 0;
    private var pending:Array = [];
    public function DrawChecks() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }
    private static function attempt(what:String, f:Function):void {
        try { f(); trace(what + ": ok");
        } catch (e:Error) { trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message); }
    }
    // A raw container: format code, log2 sizes, level count, then for each
    // face and level the DXT1/DXT5 section (given bytes) and two empty ones.
    private static function container(format:int, lw:int, lh:int, levels:int, faces:int, section:int,
                                      sectionClaims:int = -1, tail:int = 0):ByteArray {
        var body:ByteArray = new ByteArray();
        body.writeByte(format); body.writeByte(lw); body.writeByte(lh); body.writeByte(levels);
        for (var f:int = 0; f < faces; f++)
            for (var l:int = 0; l < levels; l++) {
                var claim:int = sectionClaims >= 0 ? sectionClaims : section;
                body.writeByte(claim >> 16); body.writeByte(claim >> 8); body.writeByte(claim);
                for (var i:int = 0; i < section; i++) body.writeByte(i & 1 ? 0 : 0xF8);
                for (var k:int = 0; k < 6; k++) body.writeByte(0);
            }
        for (var t:int = 0; t < tail; t++) body.writeByte(0);
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes("VXF");
        b.writeByte(body.length >> 16); b.writeByte(body.length >> 8); b.writeByte(body.length);
        b.writeBytes(body);
        return b;
    }
    private function created(e:Event):void {
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        var bd:BitmapData = new BitmapData(32, 32, true, 0x12345678);
        attempt("drawToBitmapData unconfigured", function ():void { c.drawToBitmapData(bd); });
        trace("untouched " + bd.getPixel32(0, 0).toString(16));
        attempt("clear unconfigured", function ():void { c.clear(); });
        c.configureBackBuffer(32, 32, 0, false);
        var ib:IndexBuffer3D = c.createIndexBuffer(3);
        var vb:VertexBuffer3D = c.createVertexBuffer(3, 2);
        var vb2:VertexBuffer3D = c.createVertexBuffer(2, 2);
        var vertex:ByteArray = new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes;
        var flat:Program3D = c.createProgram();
        flat.upload(vertex, new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.CONSTANT, 0]).bytes);
        var textured:Program3D = c.createProgram();
        textured.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        c.clear();
        attempt("no program", function ():void { c.drawTriangles(ib); });
        c.setProgram(flat);
        attempt("index buffer not uploaded", function ():void { c.drawTriangles(ib); });
        ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        attempt("stream 0 not set", function ():void { c.drawTriangles(ib); });
        c.setVertexBufferAt(0, vb, 0, "float2");
        attempt("stream 0 not uploaded", function ():void { c.drawTriangles(ib); });
        vb.uploadFromVector(Vector.<Number>([-1, -1, 3, -1, -1, 3]), 0, 3);
        vb2.uploadFromVector(Vector.<Number>([0, 0, 1, 1]), 0, 2);
        attempt("stream 1 set, unused", function ():void { c.setVertexBufferAt(1, vb, 0, "float2"); c.drawTriangles(ib); });
        c.setVertexBufferAt(1, null);
        attempt("2 vertices for index 2", function ():void { c.setVertexBufferAt(0, vb2, 0, "float2"); c.drawTriangles(ib); });
        attempt("offset past the vertex", function ():void { c.setVertexBufferAt(0, vb, 1, "float2"); c.drawTriangles(ib); });
        c.setVertexBufferAt(0, vb, 0, "float2");
        var t:Texture = c.createTexture(4, 4, "bgra", false);
        attempt("texture unused by the program", function ():void { c.setTextureAt(0, t); c.drawTriangles(ib); });
        c.setTextureAt(0, null);
        c.setProgram(textured);
        c.setVertexBufferAt(1, vb, 0, "float2");
        attempt("sampler without texture", function ():void { c.drawTriangles(ib); });
        attempt("texture not uploaded", function ():void { c.setTextureAt(0, t); c.drawTriangles(ib); });
        t.uploadFromBitmapData(new BitmapData(4, 4, false, 0xff0000));
        var cube:CubeTexture = c.createCubeTexture(4, "bgra", false);
        attempt("cube on a 2D sampler", function ():void { c.setTextureAt(0, cube); c.drawTriangles(ib); });
        c.setTextureAt(0, t);
        attempt("scissor outside", function ():void { c.setScissorRectangle(new Rectangle(40, 0, 10, 10)); c.drawTriangles(ib); });
        c.setScissorRectangle(null);
        attempt("draw", function ():void { c.drawTriangles(ib); });
        var rt:Texture = c.createTexture(32, 32, "bgra", true);
        c.setRenderToTexture(rt);
        attempt("render target not cleared", function ():void { c.drawTriangles(ib); });
        c.clear();
        attempt("render target bound to a sampler", function ():void { c.setTextureAt(0, rt); c.drawTriangles(ib); });
        c.setTextureAt(0, t);
        var ct:Texture = c.createTexture(32, 32, "compressed", true);
        attempt("render to a compressed texture", function ():void { c.setRenderToTexture(ct); c.clear(); c.drawTriangles(ib); });
        var st:Texture = c.createTexture(32, 32, "bgra", true, 2);
        c.setRenderToBackBuffer();
        attempt("render to a streaming texture", function ():void { c.setRenderToTexture(st); c.clear(); c.drawTriangles(ib); });
        c.setRenderToBackBuffer();
        c.clear();
        // One never drawn into (a target cleared counts as having its levels).
        var unfilled:Texture = c.createTexture(32, 32, "bgra", true, 2);
        attempt("streaming texture without its base level", function ():void { c.setTextureAt(0, unfilled); c.drawTriangles(ib); });
        c.setTextureAt(0, t);
        c.present();

        // Containers.
        var t4:Texture = c.createTexture(4, 4, "compressed", false);
        var t4a:Texture = c.createTexture(4, 4, "compressedAlpha", false);
        var cases:Array = [
            ["good", t4, container(3, 2, 2, 1, 1, 8)],
            ["level count 0", t4, container(3, 2, 2, 0, 1, 8)],
            ["13 levels", t4, container(3, 2, 2, 13, 1, 8)],
            ["4 levels on 4x4", t4, container(3, 2, 2, 4, 1, 8)],
            ["log2 width 12", t4, container(3, 12, 2, 1, 1, 8)],
            ["raw section of 7 bytes", t4, container(3, 2, 2, 1, 1, 7)],
            ["raw section past the end", t4, container(3, 2, 2, 1, 1, 8, 200)],
            ["format code 5 into compressed", t4, container(5, 2, 2, 1, 1, 16)],
            ["format code 5 into compressedAlpha", t4a, container(5, 2, 2, 1, 1, 16)],
            ["format code 3 into compressedAlpha", t4a, container(3, 2, 2, 1, 1, 8)],
            ["format code 127", t4, container(127, 2, 2, 1, 1, 8)]];
        // Each into a new texture, and again into one that took a good
        // container (its compression is chosen: no format check first).
        for each (var k:Array in cases) {
            var fresh:Texture = c.createTexture(4, 4, k[1] == t4 ? "compressed" : "compressedAlpha", false);
            attempt("container " + k[0], function ():void { fresh.uploadCompressedTextureFromByteArray(k[2], 0); });
        }
        t4a.uploadCompressedTextureFromByteArray(container(5, 2, 2, 1, 1, 16), 0);
        for each (var u:Array in cases)
            attempt("container after a good one " + u[0], function ():void { u[1].uploadCompressedTextureFromByteArray(u[2], 0); });
        for each (var a:Array in cases) {
            var tex:Texture = c.createTexture(4, 4, a[1] == t4 ? "compressed" : "compressedAlpha", false);
            var name:String = a[0];
            tex.addEventListener("textureReady", (function (n:String):Function {
                return function (ev:Event):void { trace("async " + n + ": textureReady"); }; })(name));
            tex.addEventListener("error", (function (n:String):Function {
                return function (ev:*):void { trace("async " + n + ": error " + ev.errorID); }; })(name));
            attempt("async " + name, function ():void { tex.uploadCompressedTextureFromByteArray(a[2], 0, true); });
        }
        addEventListener("enterFrame", function (ev:Event):void { frame++; if (frame < 4) trace("frame " + frame); });
    }
}
}
