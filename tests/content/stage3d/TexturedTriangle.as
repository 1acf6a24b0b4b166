// render-mode: direct
// qel: --frames 4
// with: ShaderBytes.as
// A context on the view's GL device: a triangle over the upper left half
// of the back buffer, textured with a 2x2 bitmap of four colours through
// a vertex and fragment program written as bytecode, the fragment scaled
// by a constant. drawToBitmapData reads back each quarter's texel colour
// and the clear colour where the triangle is not; then the same draw under
// a scissor, blend factors and a colour mask, and the render-state
// arguments refused by name.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DBlendFactor;
import tevix.display3D.Context3DProgramType;
import tevix.display3D.Context3DTextureFormat;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.display3D.textures.Texture;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.geom.Rectangle;

public class TexturedTriangle extends Sprite {
    private var s3:Stage3D;

    public function TexturedTriangle() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
        trace("requested, context " + s3.context3D);
    }

    private function hex(c:uint):String {
        var s:String = c.toString(16);
        while (s.length < 8) s = "0" + s;
        return s;
    }

    private function created(e:Event):void {
        var c:Context3D = s3.context3D;
        trace("created " + (c is Context3D) + " driver OpenGL " + (c.driverInfo.indexOf("OpenGL") == 0));
        c.enableErrorChecking = true;
        c.configureBackBuffer(64, 64, 0, false);

        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        var vertices:VertexBuffer3D = c.createVertexBuffer(3, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1]), 0, 3);
        var indices:IndexBuffer3D = c.createIndexBuffer(3);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var picture:BitmapData = new BitmapData(2, 2, true, 0);
        picture.setPixel32(0, 0, 0xFFFF0000);
        picture.setPixel32(1, 0, 0xFF00FF00);
        picture.setPixel32(0, 1, 0xFF0000FF);
        picture.setPixel32(1, 1, 0xFFFFFFFF);
        var texture:Texture = c.createTexture(2, 2, Context3DTextureFormat.BGRA, false);
        texture.uploadFromBitmapData(picture);

        c.setProgram(program);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setTextureAt(0, texture);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([1, 1, 1, 1]));
        c.clear(0.2, 0.4, 0.6, 1);
        c.drawTriangles(indices);

        var out:BitmapData = new BitmapData(64, 64, true, 0);
        c.drawToBitmapData(out);
        for each (var p:Array in [[8, 8], [40, 8], [8, 40], [48, 48], [63, 63]])
            trace("pixel " + p[0] + "," + p[1] + " " + hex(out.getPixel32(p[0], p[1])));

        // Half the colour through the constant: the red texel at half.
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([0.5, 0.5, 0.5, 1]));
        c.clear(0, 0, 0, 1);
        c.drawTriangles(indices, 0, 1);
        c.drawToBitmapData(out);
        trace("half " + hex(out.getPixel32(8, 8)) + " " + hex(out.getPixel32(40, 8)));

        // Render state by name: a scissor keeps the draw to the top left
        // 16x16; blending adds the texel to the clear colour, then
        // multiplies by it.
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([1, 1, 1, 1]));
        var states:Array = [
            ["scissor", function ():void { c.setScissorRectangle(new Rectangle(0, 0, 16, 16)); }],
            ["one, one", function ():void { c.setBlendFactors(Context3DBlendFactor.ONE, Context3DBlendFactor.ONE); }],
            ["destinationColor, zero", function ():void {
                c.setBlendFactors(Context3DBlendFactor.DESTINATION_COLOR, Context3DBlendFactor.ZERO);
            }],
            ["colour mask green only", function ():void { c.setColorMask(false, true, false, false); }]];
        for each (var state:Array in states) {
            c.setScissorRectangle(null);
            c.setBlendFactors(Context3DBlendFactor.ONE, Context3DBlendFactor.ZERO);
            c.setColorMask(true, true, true, true);
            c.clear(0.2, 0.4, 0.6, 1);
            state[1]();
            c.drawTriangles(indices);
            c.drawToBitmapData(out);
            trace(state[0] + ": " + hex(out.getPixel32(8, 8)) + " " + hex(out.getPixel32(40, 8)) + " " + hex(out.getPixel32(48, 48)));
        }
        attempt("blend factor ONE", function ():void { c.setBlendFactors("one", "ONE"); });
        attempt("compare mode null", function ():void { c.setDepthTest(true, null); });
        attempt("stencil action", function ():void { c.setStencilActions("front", "always", "keep", "keep", "wrap"); });
        attempt("stencil defaults", function ():void { c.setStencilActions(); });
        attempt("cube side 6", function ():void { c.setRenderToTexture(c.createCubeTexture(4, "bgra", true), false, 0, 6); });
        attempt("texture side 1", function ():void { c.setRenderToTexture(texture, false, 0, 1); });
        c.present();
        trace("presented");
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + (e.errorID == 0 ? e.message : ""));
        }
    }
}
}
