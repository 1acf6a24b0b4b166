// render-mode: direct
// qel: --frames 4
// debug-mode
// with: ShaderBytes.as
// Under the constrained profile: a pair of two fragment programs, 33
// texture reads (the profile takes 32), three chained reads, a back buffer
// with depth and stencil cleared in colour only, one texture on two
// samplers of unlike filters, indices written big-endian (taken little-
// endian: 0x100, 0x200, ... past the 4 vertices), and the sum of two
// lookups of 0x336699. Reading that back buffer back before its depth and
// stencil are cleared leaves the bitmap as it was.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.*;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
import tevix.utils.getQualifiedClassName;

public class SamplersAndLimits extends Sprite {
    private var s3:Stage3D;
    public function SamplersAndLimits() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D("auto", "baselineConstrained");
    }
    private static function attempt(what:String, f:Function):void {
        try { f(); trace(what + ": ok");
        } catch (e:Error) { trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message); }
    }
    private function created(e:Event):void {
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, true);
        var vp:ByteArray = ShaderBytes.vertexProgram();
        attempt("two fragment programs", function ():void { c.createProgram().upload(ShaderBytes.fragmentProgram(), ShaderBytes.fragmentProgram()); });
        var many:ShaderBytes = new ShaderBytes(1);
        for (var i:int = 0; i < 33; i++) many.op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0], [ShaderBytes.SAMPLER, 0, 0]);
        many.op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0]);
        attempt("33 tex", function ():void { c.createProgram().upload(vp, many.bytes); });
        // Each read from t0 into t0 counts twice (its coordinates and its
        // result are a temporary read before): 0, 2 and 4 of at most 3.
        var chained:ShaderBytes = new ShaderBytes(1).op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0], [ShaderBytes.SAMPLER, 0, 0]);
        for (i = 0; i < 2; i++) chained.op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.TEMPORARY, 0], [ShaderBytes.SAMPLER, 0, 0]);
        chained.op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0]);
        attempt("three chained reads", function ():void { c.createProgram().upload(vp, chained.bytes); });
        var two:ByteArray = new ShaderBytes(1).op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0], [ShaderBytes.SAMPLER, 0, 0])
            .op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 1, [ShaderBytes.VARYING, 0], [ShaderBytes.SAMPLER, 1, 1])
            .op(1, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0], [ShaderBytes.TEMPORARY, 1]).bytes;
        var p:Program3D = c.createProgram();
        p.upload(vp, two);
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1,  1, -1, 1, 1]), 0, 4);
        var indices:IndexBuffer3D = c.createIndexBuffer(6);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        var t:Texture = c.createTexture(4, 4, "bgra", false);
        t.uploadFromBitmapData(new BitmapData(4, 4, false, 0x336699));
        c.setProgram(p);
        c.setVertexBufferAt(0, vertices, 0, "float2");
        c.setVertexBufferAt(1, vertices, 2, "float2");
        c.setTextureAt(0, t);
        c.setTextureAt(1, t);
        c.clear(0, 0, 0, 1, 1, 0, 1);
        attempt("colour cleared only", function ():void { c.drawTriangles(indices); });
        var unread:BitmapData = new BitmapData(32, 32, true, 0xff345678);
        c.drawToBitmapData(unread);
        trace("read back of colour only " + unread.getPixel32(3, 3).toString(16));
        c.clear();
        attempt("one texture on two samplers unlike", function ():void { c.drawTriangles(indices); });
        var be:ByteArray = new ByteArray();
        be.writeShort(0); be.writeShort(1); be.writeShort(2);
        be.writeShort(1); be.writeShort(3); be.writeShort(2);
        var swapped:IndexBuffer3D = c.createIndexBuffer(6);
        swapped.uploadFromByteArray(be, 0, 0, 6);
        var t2:Texture = c.createTexture(4, 4, "bgra", false);
        t2.uploadFromBitmapData(new BitmapData(4, 4, false, 0x336699));
        c.setTextureAt(1, t2);
        attempt("big-endian indices", function ():void { c.drawTriangles(swapped); });
        attempt("draw", function ():void { c.drawTriangles(indices); });
        var out:BitmapData = new BitmapData(32, 32, true, 0);
        c.drawToBitmapData(out);
        trace(out.getPixel32(3, 3).toString(16));
        c.present();
    }
}
}
