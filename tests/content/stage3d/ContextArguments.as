// render-mode: direct
// swf-version: 17
// qel: --frames 8
// debug-mode
// with: ShaderBytes.as
// The argument checks of Stage3D, Context3D, buffers, constants, render
// state and textures, each traced as its class, id and message: requests,
// position, back-buffer sizes, buffer sizes and upload ranges (index bytes
// too), constant registers, table lookups, texture sizes and streaming
// levels, mip levels and sides, use after dispose, draws past the indices,
// the read-back's alpha, present without clear, the draw-call budget and
// the program and texture limits.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.*;
import tevix.events.Event;
import tevix.geom.Matrix3D;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
import tevix.utils.getQualifiedClassName;

public class ContextArguments extends Sprite {
    private var s3:Stage3D;
    private var n:int = 0;
    public function ContextArguments() {
        s3 = stage.stage3Ds[0];
        attempt("request without listener, bad mode", function ():void { s3.requestContext3D("bogus"); });
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener("error", function (e:*):void { trace("error event " + e.errorID); });
        attempt("null mode", function ():void { s3.requestContext3D(null); });
        attempt("bad mode", function ():void { s3.requestContext3D("Auto"); });
        attempt("bad profile", function ():void { s3.requestContext3D("auto", "x"); });
        attempt("null profile", function ():void { s3.requestContext3D("auto", null); });
        attempt("same again", function ():void { s3.requestContext3D("auto", "baseline"); });
        attempt("other profile", function ():void { s3.requestContext3D("auto", "baselineConstrained"); });
        attempt("x NaN", function ():void { s3.x = NaN; });
        attempt("x 0 again", function ():void { s3.x = 0; });
        attempt("x 8191", function ():void { s3.x = 8191; });
        attempt("x 8192", function ():void { s3.x = 8192; });
        attempt("y -8193", function ():void { s3.y = -8193; });
        s3.x = 0;
    }
    private static function attempt(what:String, f:Function):void {
        try { var r:* = f(); trace(what + ": ok" + (r !== undefined ? " " + r : ""));
        } catch (e:Error) { trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message); }
    }
    private function created(e:Event):void {
        n++;
        var c:Context3D = s3.context3D;
        trace("created " + n + " " + c.driverInfo);
        if (n > 1) return;
        c.enableErrorChecking = true;
        attempt("cbb 31", function ():void { c.configureBackBuffer(31, 32, 0); });
        attempt("cbb 16385", function ():void { c.configureBackBuffer(16385, 32, 0); });
        attempt("cbb aa 20", function ():void { c.configureBackBuffer(64, 64, 20); });
        attempt("cbb aa -5", function ():void { c.configureBackBuffer(64, 64, -5); });
        c.configureBackBuffer(64, 64, 0, true);
        attempt("ib 983039", function ():* { return c.createIndexBuffer(983039) != null; });
        attempt("ib 983040", function ():void { c.createIndexBuffer(983040); });
        attempt("ib 0", function ():void { c.createIndexBuffer(0); });
        attempt("ib -1", function ():void { c.createIndexBuffer(-1); });
        attempt("vb 0x4", function ():void { c.createVertexBuffer(0, 4); });
        attempt("vb 4x0", function ():void { c.createVertexBuffer(4, 0); });
        attempt("vb 65536x1", function ():void { c.createVertexBuffer(65536, 1); });
        attempt("vb -1x65", function ():void { c.createVertexBuffer(-1, 65); });
        attempt("vb 10x65", function ():void { c.createVertexBuffer(10, 65); });
        var ib:IndexBuffer3D = c.createIndexBuffer(12);
        var ba:ByteArray = new ByteArray(); ba.length = 8;
        attempt("ib bytes offset=len count0", function ():void { ib.uploadFromByteArray(ba, 8, 0, 0); });
        attempt("ib bytes ok", function ():void { ib.uploadFromByteArray(ba, 0, 0, 4); });
        attempt("ib bytes too short", function ():void { ib.uploadFromByteArray(ba, 2, 0, 4); });
        attempt("ib bytes -1", function ():void { ib.uploadFromByteArray(ba, -1, 0, 1); });
        attempt("ib vec count -1", function ():void { ib.uploadFromVector(Vector.<uint>([1]), 0, -1); });
        attempt("ib vec null", function ():void { ib.uploadFromVector(null, 0, 1); });
        attempt("ib vec end count0", function ():void { ib.uploadFromVector(new Vector.<uint>(), 12, 0); });
        attempt("ib vec start 13 count0", function ():void { ib.uploadFromVector(new Vector.<uint>(), 13, 0); });
        var vb:VertexBuffer3D = c.createVertexBuffer(4, 3);
        attempt("vb bytes offset=len", function ():void { vb.uploadFromByteArray(ba, 8, 0, 0); });
        attempt("vb bytes short", function ():void { vb.uploadFromByteArray(ba, 0, 0, 1); });
        var b48:ByteArray = new ByteArray(); b48.length = 48;
        attempt("vb bytes ok", function ():void { vb.uploadFromByteArray(b48, 0, 0, 4); });
        attempt("vb bytes past", function ():void { vb.uploadFromByteArray(b48, 0, 1, 4); });
        attempt("vb vec short", function ():void { vb.uploadFromVector(Vector.<Number>([1,2]), 0, 1); });
        // constants
        var ten:Vector.<Number> = Vector.<Number>([1,2,3,4,5,6,7,8,9,10]);
        attempt("const vec10 n3", function ():void { c.setProgramConstantsFromVector("vertex", 0, ten, 3); });
        attempt("const vec10 n-1", function ():void { c.setProgramConstantsFromVector("vertex", 0, ten, -1); });
        attempt("const null+bad type", function ():void { c.setProgramConstantsFromVector("bogus", 0, null); });
        attempt("const bad type", function ():void { c.setProgramConstantsFromVector("Vertex", 0, ten); });
        attempt("const null type", function ():void { c.setProgramConstantsFromVector(null, 0, ten); });
        attempt("const vertex 127 n1", function ():void { c.setProgramConstantsFromVector("vertex", 127, ten, 1); });
        attempt("const vertex 127 n2", function ():void { c.setProgramConstantsFromVector("vertex", 127, ten, 2); });
        attempt("const first -1", function ():void { c.setProgramConstantsFromVector("vertex", -1, ten, 1); });
        attempt("const fragment 27", function ():void { c.setProgramConstantsFromVector("fragment", 27, ten, 1); });
        attempt("const fragment 28", function ():void { c.setProgramConstantsFromVector("fragment", 28, ten, 1); });
        attempt("matrix 124", function ():void { c.setProgramConstantsFromMatrix("vertex", 124, new Matrix3D()); });
        attempt("matrix 125", function ():void { c.setProgramConstantsFromMatrix("vertex", 125, new Matrix3D()); });
        attempt("matrix null", function ():void { c.setProgramConstantsFromMatrix("vertex", 0, null); });
        var cb:ByteArray = new ByteArray(); cb.length = 32;
        attempt("bytes offset=len n0", function ():void { c.setProgramConstantsFromByteArray("vertex", 0, 0, cb, 32); });
        attempt("bytes n2", function ():void { c.setProgramConstantsFromByteArray("vertex", 0, 2, cb, 0); });
        attempt("bytes n3", function ():void { c.setProgramConstantsFromByteArray("vertex", 0, 3, cb, 0); });
        attempt("bytes n-1", function ():void { c.setProgramConstantsFromByteArray("vertex", 0, -1, cb, 0); });
        attempt("bytes null", function ():void { c.setProgramConstantsFromByteArray("vertex", 0, 1, null, 0); });
        attempt("vbat 3 null bogus", function ():void { c.setVertexBufferAt(3, null, 0, "bogus"); });
        attempt("vbat 3 vb bogus", function ():void { c.setVertexBufferAt(3, vb, 0, "bogus"); });
        attempt("vbat 3 vb null fmt", function ():void { c.setVertexBufferAt(3, vb, 0, null); });
        attempt("vbat rgba", function ():void { c.setVertexBufferAt(3, vb, 0, "rgba"); });
        attempt("vbat 8 null", function ():void { c.setVertexBufferAt(8, null); });
        attempt("vbat -1 null", function ():void { c.setVertexBufferAt(-1, null); });
        attempt("tex at -1 null", function ():void { c.setTextureAt(-1, null); });
        // render state
        attempt("blend one ONE", function ():void { c.setBlendFactors("one", "ONE"); });
        attempt("blend null", function ():void { c.setBlendFactors(null, "one"); });
        attempt("depth bad", function ():void { c.setDepthTest(true, "sometimes"); });
        attempt("stencil defaults", function ():void { c.setStencilActions(); });
        attempt("stencil bad face", function ():void { c.setStencilActions("side"); });
        attempt("stencil bad action3", function ():void { c.setStencilActions("back", "less", "keep", "keep", "nope"); });
        attempt("cull bad", function ():void { c.setCulling("sideways"); });
        attempt("cull null", function ():void { c.setCulling(null); });
        attempt("scissor", function ():void { c.setScissorRectangle(new Rectangle(10.5, 0, 20.2, 10)); });
        attempt("scissor null", function ():void { c.setScissorRectangle(null); });
        attempt("rtt null", function ():void { c.setRenderToTexture(null); });
        var cube:CubeTexture = c.createCubeTexture(16, "bgra", true);
        var t:Texture = c.createTexture(16, 16, "bgra", true);
        attempt("rtt cube 6", function ():void { c.setRenderToTexture(cube, false, 0, 6); });
        attempt("rtt cube -1", function ():void { c.setRenderToTexture(cube, false, 0, -1); });
        attempt("rtt tex 1", function ():void { c.setRenderToTexture(t, false, 0, 1); });
        attempt("rtt tex 0", function ():void { c.setRenderToTexture(t, false, 0, 0); });
        attempt("rtt back", function ():void { c.setRenderToBackBuffer(); });
        // textures
        attempt("tex 0x256", function ():void { c.createTexture(0, 256, "bgra", false); });
        attempt("tex 256x100", function ():void { c.createTexture(256, 100, "bgra", false); });
        attempt("tex 4096", function ():void { c.createTexture(4096, 4096, "bgra", false); });
        attempt("tex 3000", function ():void { c.createTexture(3000, 4, "bgra", false); });
        attempt("tex bad fmt", function ():void { c.createTexture(4, 4, "rgba", false); });
        attempt("tex null fmt", function ():void { c.createTexture(4, 4, null, false); });
        attempt("tex fmt first", function ():void { c.createTexture(0, 0, "x", false); });
        attempt("tex bgra_float_16", function ():void { c.createTexture(4, 4, "bgra_float_16", false); });
        attempt("tex bgra_float_16 size first", function ():void { c.createTexture(4, 3, "bgra_float_16", false); });
        attempt("cube bgra_float_16", function ():void { c.createCubeTexture(4, "bgra_float_16", false); });
        attempt("tex compressed 2x2", function ():void { c.createTexture(2, 2, "compressed", false); });
        attempt("tex stream 9", function ():void { c.createTexture(256, 256, "bgra", false, 9); });
        attempt("tex stream 8", function ():void { c.createTexture(256, 256, "bgra", false, 8); });
        attempt("tex stream -1", function ():void { c.createTexture(256, 256, "bgra", false, -1); });
        attempt("cube 2048", function ():void { c.createCubeTexture(2048, "bgra", false); });
        attempt("cube 0", function ():void { c.createCubeTexture(0, "bgra", false); });
        attempt("cube 12", function ():void { c.createCubeTexture(12, "bgra", false); });
        attempt("cube 1024", function ():* { return c.createCubeTexture(1024, "bgra", false) != null; });
        var t256:Texture = c.createTexture(256, 256, "bgra", false);
        var four:ByteArray = new ByteArray(); four.length = 4;
        attempt("t256 mip8 4 bytes", function ():void { t256.uploadFromByteArray(four, 0, 8); });
        attempt("t256 mip9 4 bytes", function ():void { t256.uploadFromByteArray(four, 0, 9); });
        attempt("t256 mip10", function ():void { t256.uploadFromByteArray(four, 0, 10); });
        attempt("t256 mip0 short", function ():void { t256.uploadFromByteArray(four, 0, 0); });
        attempt("t256 offset=len", function ():void { t256.uploadFromByteArray(four, 4, 8); });
        attempt("t256 bitmap mip0", function ():void { t256.uploadFromBitmapData(new BitmapData(256, 256), 0); });
        attempt("t256 bitmap other size", function ():void { t256.uploadFromBitmapData(new BitmapData(10, 10), 1); });
        attempt("t256 bitmap null", function ():void { t256.uploadFromBitmapData(null); });
        var c1:CubeTexture = c.createCubeTexture(1, "bgra", false);
        attempt("cube1 mip1 side0", function ():void { c1.uploadFromByteArray(four, 0, 0, 1); });
        attempt("cube1 mip1 offset=len", function ():void { c1.uploadFromByteArray(four, 4, 0, 1); });
        attempt("cube side 6", function ():void { c1.uploadFromByteArray(four, 0, 6, 0); });
        attempt("cube bitmap side 6", function ():void { c1.uploadFromBitmapData(new BitmapData(1, 1), 6); });
        var tc:Texture = c.createTexture(4, 4, "compressed", false);
        attempt("compressed from bitmap", function ():void { tc.uploadFromBitmapData(new BitmapData(4, 4)); });
        attempt("compressed from bytes", function ():void { var b:ByteArray = new ByteArray(); b.length = 64; tc.uploadFromByteArray(b, 0); });
        t256.dispose();
        attempt("disposed tex null bitmap", function ():void { t256.uploadFromBitmapData(null); });
        attempt("disposed tex upload", function ():void { t256.uploadFromByteArray(four, 0, 8); });
        attempt("dispose twice", function ():void { t256.dispose(); });
        var p:Program3D = c.createProgram();
        p.dispose();
        attempt("disposed program null upload", function ():void { p.upload(null, null); });
        var p2:Program3D = c.createProgram();
        attempt("program null frag", function ():void { p2.upload(ShaderBytes.vertexProgram(), null); });
        var pos:ByteArray = ShaderBytes.vertexProgram(); pos.position = pos.length;
        var fpos:ByteArray = ShaderBytes.fragmentProgram(); fpos.position = 3;
        attempt("program positions at end", function ():void { p2.upload(pos, fpos); });
        // draw with numTriangles -1 on 10 indices, then drawToBitmapData alpha fix
        var ib10:IndexBuffer3D = c.createIndexBuffer(10);
        ib10.uploadFromVector(Vector.<uint>([0,1,2,0,1,2,0,1,2,0]), 0, 10);
        var vb3:VertexBuffer3D = c.createVertexBuffer(3, 2);
        vb3.uploadFromVector(Vector.<Number>([-1,-1, 3,-1, -1,3]), 0, 3);
        var plain:Program3D = c.createProgram();
        plain.upload(new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes,
                     new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.CONSTANT, 0]).bytes);
        c.setProgram(plain);
        c.setVertexBufferAt(0, vb3, 0, "float2");
        c.setVertexBufferAt(3, null);
        c.setTextureAt(0, null);
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([0.8, 0.04, 0.04, 0.4]));
        c.clear(0, 0, 0, -3, 7, 1000);
        attempt("draw -1 on 10", function ():void { c.drawTriangles(ib10, 0, -1); });
        attempt("draw 4 on 10", function ():void { c.drawTriangles(ib10, 0, 4); });
        attempt("draw first 10 n0", function ():void { c.drawTriangles(ib10, 10, 0); });
        attempt("draw first 9 n1", function ():void { c.drawTriangles(ib10, 9, 1); });
        attempt("draw first -1", function ():void { c.drawTriangles(ib10, -1, 1); });
        var bd:BitmapData = new BitmapData(64, 64, true, 0);
        c.drawToBitmapData(bd);
        trace("pixel " + bd.getPixel32(5, 5).toString(16));
        c.clear(1, 0, 0, 0.5);
        c.drawToBitmapData(bd);
        trace("cleared red a .5 " + bd.getPixel32(5, 5).toString(16));
        var small:BitmapData = new BitmapData(8, 8, true, 0);
        c.drawToBitmapData(small);
        trace("small " + small.getPixel32(7, 7).toString(16));
        c.present();
        attempt("present w/o clear", function ():void { c.present(); });
        // draw-call budget
        c.clear();
        var k:int = 0;
        try { for (k = 0; k < 40000; k++) c.drawTriangles(ib10, 0, 1); trace("no budget after " + k);
        } catch (x:Error) { trace("budget at draw " + k + " " + x.errorID); }
        c.present();
        // resource limits
        var progs:int = 0;
        try { for (progs = 0; progs < 10000; progs++) c.createProgram(); trace("no program limit");
        } catch (x:Error) { trace("program limit at " + progs + " " + x.errorID); }
        var texs:int = 0;
        try { for (texs = 0; texs < 10000; texs++) c.createTexture(2048, 2048, "bgra", false); trace("no tex limit");
        } catch (x:Error) { trace("texture limit at " + texs + " " + x.errorID); }
    }
}
}
