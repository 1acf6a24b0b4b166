// render-mode: direct
// qel: --frames 3
// with: ShaderBytes.as
// What the render state does to the pixels, read back with drawToBitmapData:
// - a bytes4 vertex colour from a byte array at an offset;
// - each depth compare mode (a red quad at z 0.5, then green at 0.8 over
//   the upper left half and blue at 0.5 over the lower right), and a draw
//   with depth writes off leaving the depth buffer as cleared;
// - stencil: set through a colour-masked draw, then equal / notEqual, the
//   front- and back-face action sets (the upper left triangle is wound
//   clockwise: a front face), incrementSaturate and the read mask;
// - culling of that front face;
// - blending, a scissor kept across a render target of another size, and
//   constants from a big-endian byte array (taken little-endian).
// The same colour mask and scissor before and after a clear: what the
// clear itself set must not stay for the next draw.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.*;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class RenderStates extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var quad:IndexBuffer3D;
    private var upperLeft:IndexBuffer3D;
    private var lowerRight:IndexBuffer3D;
    private var plain:Program3D;

    public function RenderStates() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
    }
    private static function hex(c:uint):String {
        var s:String = c.toString(16);
        while (s.length < 8) s = "0" + s;
        return s;
    }
    private function shot(points:Array):String {
        var out:BitmapData = new BitmapData(64, 64, true, 0);
        c.drawToBitmapData(out);
        var line:Array = [];
        for each (var p:Array in points)
            line.push(hex(out.getPixel32(p[0], p[1])));
        return line.join(" ");
    }
    private function attempt(name:String, f:Function):void {
        try { f(); trace(name + ": ok"); } catch (e:Error) { trace(name + ": " + e.errorID + " " + e.message); }
    }
    private static const ADD:int = 1;
    // position = va0 + vc0; colour = fc0
    private function colour(r:Number, g:Number, b:Number, z:Number):void {
        c.setProgramConstantsFromVector("vertex", 0, Vector.<Number>([0, 0, z, 0]));
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([r, g, b, 1]));
    }
    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(64, 64, 0, true);
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 3);
        var vb:ByteArray = new ByteArray();
        vb.endian = Endian.BIG_ENDIAN;
        vb.writeUTFBytes("xyz");
        var pos:Array = [-1, 1, 1, 1, -1, -1, 1, -1];
        var cols:Array = [[255, 128, 0, 255], [255, 128, 0, 255], [255, 128, 0, 255], [255, 128, 0, 255]];
        for (var i:int = 0; i < 4; i++) {
            var f:ByteArray = new ByteArray();
            f.endian = Endian.LITTLE_ENDIAN;
            f.writeFloat(pos[i * 2]); f.writeFloat(pos[i * 2 + 1]);
            vb.writeBytes(f);
            for each (var b:int in cols[i]) vb.writeByte(b);
        }
        vertices.uploadFromByteArray(vb, 3, 0, 4);
        quad = c.createIndexBuffer(6);
        quad.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        upperLeft = c.createIndexBuffer(3);
        upperLeft.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        lowerRight = c.createIndexBuffer(3);
        lowerRight.uploadFromVector(Vector.<uint>([1, 3, 2]), 0, 3);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.BYTES_4);
        // vertex colours
        var vc:Program3D = c.createProgram();
        vc.upload(new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0])
                    .op(ShaderBytes.MOV, ShaderBytes.VARYING, 0, [ShaderBytes.ATTRIBUTE, 1]).bytes,
                  new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.VARYING, 0]).bytes);
        c.setProgram(vc);
        c.clear(0, 0, 0, 1);
        c.drawTriangles(quad);
        trace("bytes4 colour (ff8000): " + shot([[0, 0], [63, 63]]));
        c.setVertexBufferAt(1, null);

        plain = c.createProgram();
        plain.upload(new ShaderBytes(0).op(ADD, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0], [ShaderBytes.CONSTANT, 0]).bytes,
                     new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.CONSTANT, 0]).bytes);
        c.setProgram(plain);
        // Depth
        for each (var mode:String in ["less", "greater", "always", "never", "equal", "lessEqual", "greaterEqual", "notEqual"]) {
            c.setDepthTest(true, "less");
            c.clear(0, 0, 0, 1, 1);
            colour(1, 0, 0, 0.5);
            c.drawTriangles(quad);
            c.setDepthTest(false, mode);
            colour(0, 1, 0, 0.8);
            c.drawTriangles(upperLeft);
            colour(0, 0, 1, 0.5);
            c.drawTriangles(lowerRight);
            trace("depth " + mode + ": " + shot([[8, 8], [56, 56]]));
        }
        c.setDepthTest(true, "less");
        // depth write off: second draw at 0.8 over cleared then "less" at 0.9
        c.clear(0, 0, 0, 1, 1);
        c.setDepthTest(false, "less");
        colour(1, 0, 0, 0.5);
        c.drawTriangles(quad);
        c.setDepthTest(true, "less");
        colour(0, 1, 0, 0.9);
        c.drawTriangles(quad);
        trace("depth write off then 0.9 less: " + shot([[8, 8]]));
        c.setDepthTest(true, "always");

        // Stencil
        c.clear(0, 0, 0, 1, 1, 0);
        c.setStencilReferenceValue(1);
        c.setStencilActions("frontAndBack", "always", "set");
        c.setColorMask(false, false, false, false);
        c.drawTriangles(upperLeft);
        c.setColorMask(true, true, true, true);
        c.setStencilActions("frontAndBack", "equal", "keep");
        colour(1, 1, 0, 0);
        c.drawTriangles(quad);
        trace("stencil equal 1: " + shot([[8, 8], [56, 56]]));
        c.setStencilActions("frontAndBack", "notEqual", "keep");
        colour(0, 1, 1, 0);
        c.drawTriangles(quad);
        trace("stencil notEqual 1: " + shot([[8, 8], [56, 56]]));
        for each (var sets:Array in [["front", "back"], ["back", "front"]]) {
            c.clear(0, 0, 0, 1, 1, 0);
            c.setStencilActions(sets[0], "always", "set");
            c.setStencilActions(sets[1], "always", "keep");
            colour(1, 0, 0, 0);
            c.drawTriangles(upperLeft);
            c.setStencilActions("frontAndBack", "equal", "keep");
            colour(0, 1, 0, 0);
            c.drawTriangles(quad);
            trace("set on " + sets[0] + ": " + shot([[8, 8], [56, 56]]));
        }
        // incrementSaturate twice then equal 2, read mask
        c.clear(0, 0, 0, 1, 1, 0);
        c.setStencilActions("frontAndBack", "always", "incrementSaturate");
        c.setColorMask(false, false, false, false);
        c.drawTriangles(upperLeft);
        c.drawTriangles(quad);
        c.setColorMask(true, true, true, true);
        c.setStencilReferenceValue(2);
        c.setStencilActions("frontAndBack", "equal", "keep");
        colour(1, 1, 1, 0);
        c.drawTriangles(quad);
        trace("increment twice, equal 2: " + shot([[8, 8], [56, 56]]));
        c.setStencilReferenceValue(0, 1);
        colour(1, 0, 1, 0);
        c.drawTriangles(quad);
        trace("read mask 1, ref 0: " + shot([[8, 8], [56, 56]]));
        c.setStencilActions("frontAndBack", "always", "keep");
        c.setStencilReferenceValue(0);
        // Culling: the upper left triangle is a front face.
        colour(1, 0, 0, 0);
        for each (var face:String in ["none", "front", "back", "frontAndBack"]) {
            c.setCulling(face);
            c.clear(0, 0, 1, 1);
            c.drawTriangles(upperLeft);
            trace("cull " + face + ": " + shot([[8, 8]]));
        }
        c.setCulling("none");
        // Blend: sourceAlpha / oneMinusSourceAlpha with alpha 0.5 over blue
        c.setBlendFactors("sourceAlpha", "oneMinusSourceAlpha");
        c.clear(0, 0, 1, 1);
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 0, 0, 0.5]));
        c.drawTriangles(quad);
        trace("blend half red over blue: " + shot([[8, 8]]));
        c.setBlendFactors("one", "zero");
        // Scissor after a target switch of another size
        var rt:Texture = c.createTexture(16, 16, "bgra", true);
        c.setScissorRectangle(new tevix.geom.Rectangle(0, 0, 32, 32));
        c.setRenderToTexture(rt);
        c.clear(0, 0, 0, 1);
        colour(1, 1, 1, 0);
        c.drawTriangles(quad);
        c.setRenderToBackBuffer();
        colour(1, 0, 0, 0);
        c.drawTriangles(quad);
        trace("scissor 32 after target: " + shot([[8, 8], [40, 40]]));
        c.setScissorRectangle(null);
        // The same colour mask and scissor on both sides of a clear (which
        // itself writes every channel and ignores the scissor).
        c.setColorMask(false, true, false, false);
        c.setScissorRectangle(new tevix.geom.Rectangle(0, 0, 32, 32));
        colour(1, 1, 1, 0);
        for (i = 0; i < 2; i++) {
            c.clear(0, 0, 1, 1);
            c.drawTriangles(quad);
            trace("green only, scissor 32, clear " + (i + 1) + ": " + shot([[8, 8], [40, 40]]));
        }
        c.setColorMask(true, true, true, true);
        c.setScissorRectangle(null);
        // Constants from a big-endian byte array
        var k:ByteArray = new ByteArray();
        k.endian = Endian.BIG_ENDIAN;
        k.writeByte(7);
        var fl:ByteArray = new ByteArray();
        fl.endian = Endian.LITTLE_ENDIAN;
        fl.writeFloat(0); fl.writeFloat(1); fl.writeFloat(0); fl.writeFloat(1);
        k.writeBytes(fl);
        c.setProgramConstantsFromByteArray("fragment", 0, 1, k, 1);
        c.clear(0, 0, 0, 1);
        c.drawTriangles(quad);
        trace("constants from bytes: " + shot([[8, 8]]));
        c.present();
    }
}
}
