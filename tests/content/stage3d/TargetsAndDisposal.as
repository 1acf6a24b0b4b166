// render-mode: direct
// swf-version: 17
// qel: --frames 8
// debug-mode
// with: ShaderBytes.as
// Render targets made without the render-to-texture hint, half-float
// texels, a streaming texture as a target, the order of the texture checks
// (the context's disposal before the format's name, the mip level before
// the data's size), a second request dropping the live context at once, the
// slot and register checks that still hold after a context's dispose, and
// the first context's resources bound into the second one, made in the same
// order (refused as resources of another context, not taken for the second
// one's of the same rank). A read-back finds nothing to read after a
// present, before the next clear.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.*;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.getQualifiedClassName;

public class TargetsAndDisposal extends Sprite {
    private var s3:Stage3D;
    private var n:int = 0;
    private var first:Context3D;
    private var old:Array;
    public function TargetsAndDisposal() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }
    private static function attempt(what:String, f:Function):void {
        try { f(); trace(what + ": ok");
        } catch (e:Error) { trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message); }
    }
    private static function hex(c:uint):String { var s:String = c.toString(16); while (s.length < 8) s = "0" + s; return s; }
    private function created(e:Event):void {
        n++;
        var c:Context3D = s3.context3D;
        trace("created " + n);
        if (n == 2) {
            second(c);
            return;
        }
        if (n > 2) return;
        first = c;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        attempt("texture format null", function ():void { c.createTexture(4, 4, null, false); });
        attempt("cube format unknown", function ():void { c.createCubeTexture(4, "rgba", false); });
        // 256 by 256 has the levels 0 to 8.
        var big:Texture = c.createTexture(256, 256, "bgra", false);
        attempt("level 12 of no bytes", function ():void { big.uploadFromByteArray(new ByteArray(), 0, 12); });
        attempt("level 9 at the end of the bytes", function ():void {
            var b:ByteArray = new ByteArray(); b.length = 4; big.uploadFromByteArray(b, 4, 9);
        });
        attempt("level 8 at the end of the bytes", function ():void {
            var b:ByteArray = new ByteArray(); b.length = 4; big.uploadFromByteArray(b, 4, 8);
        });
        var cube:CubeTexture = c.createCubeTexture(4, "bgra", false);
        attempt("cube level 3 of no bytes", function ():void { cube.uploadFromByteArray(new ByteArray(), 0, 0, 3); });

        // A quad over the back buffer sampling texture 0 (nearest) times
        // fragment constant 0 (all ones).
        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1,  1, -1, 1, 1]), 0, 4);
        var indices:IndexBuffer3D = c.createIndexBuffer(6);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        c.setProgram(program);
        c.setVertexBufferAt(0, vertices, 0, "float2");
        c.setVertexBufferAt(1, vertices, 2, "float2");
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 1, 1, 1]));
        var out:BitmapData = new BitmapData(32, 32, true, 0);

        // Cleared green as a target, then drawn from into the black back
        // buffer: green (and complete, though never uploaded).
        for each (var hinted:Boolean in [false, true]) {
            var target:Texture = c.createTexture(32, 32, "bgra", hinted);
            c.setRenderToTexture(target);
            c.clear(0, 1, 0, 1);
            c.setRenderToBackBuffer();
            c.clear(0, 0, 0, 1);
            c.setTextureAt(0, target);
            attempt("draw from a target made with hint " + hinted, function ():void { c.drawTriangles(indices); });
            c.drawToBitmapData(out);
            trace("pixel " + hex(out.getPixel32(5, 5)) + " " + hex(out.getPixel32(30, 30)));
        }
        // Half floats a texel (B, G, R, A): 0, 0.5, 1 and 1 (0x3800 is 0.5,
        // 0x3C00 is 1), then 2, -1, 0.25 (0x3400) and 1: stored as bytes of
        // the range 0 to 1, 0.5 as 128 and 0.25 as 64.
        var halves:Texture = c.createTexture(2, 1, "bgra_float_16", false);
        var texels:ByteArray = new ByteArray();
        texels.endian = "littleEndian";
        for each (var half:int in [0, 0x3800, 0x3C00, 0x3C00, 0x4000, 0xBC00, 0x3400, 0x3C00]) texels.writeShort(half);
        attempt("half-float texels, too few", function ():void { halves.uploadFromByteArray(texels, 1); });
        halves.uploadFromByteArray(texels, 0);
        c.setTextureAt(0, halves);
        c.clear(0, 0, 0, 1);
        c.drawTriangles(indices);
        c.drawToBitmapData(out);
        trace("half-float texels " + hex(out.getPixel32(5, 5)) + " " + hex(out.getPixel32(30, 30)));
        c.setTextureAt(0, null);
        var streaming:Texture = c.createTexture(32, 32, "bgra", true, 2);
        c.setRenderToTexture(streaming);
        c.clear(1, 0, 0, 1);
        attempt("draw into a streaming texture", function ():void { c.drawTriangles(indices); });
        c.setRenderToBackBuffer();
        c.clear(0, 0, 0, 1);
        c.present();
        // Not cleared since the present: nothing to read back.
        var unread:BitmapData = new BitmapData(32, 32, true, 0xff345678);
        c.drawToBitmapData(unread);
        trace("read back after the present " + hex(unread.getPixel32(5, 5)));
        c.clear(0, 0, 1, 1);
        c.drawToBitmapData(unread);
        trace("read back after a clear " + hex(unread.getPixel32(5, 5)));
        old = [big, program, vertices, indices, target];

        // A second request drops the live context at once.
        s3.requestContext3D();
        trace("context after the request " + s3.context3D + ", first " + first.driverInfo);
    }
    private function second(c:Context3D):void {
        trace("first " + first.driverInfo + ", second " + (c != first));
        attempt("disposed texture format null", function ():void { first.createTexture(4, 4, null, false); });
        attempt("disposed stream 8", function ():void { first.setVertexBufferAt(8, null); });
        attempt("disposed stream -1", function ():void { first.setVertexBufferAt(-1, null); });
        attempt("disposed stream 7", function ():void { first.setVertexBufferAt(7, null); });
        attempt("disposed sampler 8", function ():void { first.setTextureAt(8, null); });
        attempt("disposed sampler 0", function ():void { first.setTextureAt(0, null); });
        var eight:Vector.<Number> = Vector.<Number>([1, 2, 3, 4, 5, 6, 7, 8]);
        attempt("disposed vertex constants 127, 2", function ():void { first.setProgramConstantsFromVector("vertex", 127, eight); });
        attempt("disposed vertex constants 126, 2", function ():void { first.setProgramConstantsFromVector("vertex", 126, eight); });
        attempt("disposed fragment constants 27, 2", function ():void { first.setProgramConstantsFromVector("fragment", 27, eight); });
        var bytes:ByteArray = new ByteArray();
        bytes.length = 32;
        attempt("disposed fragment bytes 27, 2", function ():void { first.setProgramConstantsFromByteArray("fragment", 27, 2, bytes, 0); });
        attempt("disposed fragment bytes 26, 2", function ():void { first.setProgramConstantsFromByteArray("fragment", 26, 2, bytes, 0); });
        attempt("disposed culling", function ():void { first.setCulling("back"); });
        attempt("disposed culling bad", function ():void { first.setCulling("sides"); });

        // The second context's own: a green texture, a cube, the quad.
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var green:Texture = c.createTexture(4, 4, "bgra", false);
        green.uploadFromBitmapData(new BitmapData(4, 4, false, 0x00ff00));
        c.createCubeTexture(4, "bgra", false);
        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1,  1, -1, 1, 1]), 0, 4);
        var indices:IndexBuffer3D = c.createIndexBuffer(6);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 1, 1, 1]));
        var own:Function = function ():void {
            c.setProgram(program);
            c.setVertexBufferAt(0, vertices, 0, "float2");
            c.setVertexBufferAt(1, vertices, 2, "float2");
            c.setTextureAt(0, green);
        };
        own();
        c.clear(0, 0, 0, 1);
        attempt("own resources", function ():void { c.drawTriangles(indices); });
        attempt("the first context's texture", function ():void { c.setTextureAt(0, old[0]); c.drawTriangles(indices); });
        own();
        attempt("the first context's program", function ():void { c.setProgram(old[1]); c.drawTriangles(indices); });
        own();
        attempt("the first context's vertices", function ():void {
            c.setVertexBufferAt(0, old[2], 0, "float2"); c.drawTriangles(indices);
        });
        own();
        attempt("the first context's indices", function ():void { c.drawTriangles(old[3]); });
        // Its texture as a target is refused: the clear goes to the back buffer.
        c.setRenderToTexture(old[4]);
        c.clear(1, 0, 0, 1);
        var out:BitmapData = new BitmapData(32, 32, true, 0);
        c.drawToBitmapData(out);
        trace("after a clear with the first context's target " + hex(out.getPixel32(5, 5)));
    }
}
}
