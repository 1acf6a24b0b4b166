// render-mode: direct
// qel: --frames 3
// with: ShaderBytes.as
// Textures take a BitmapData's stored pixels (premultiplied colour) and
// drawToBitmapData stores the back buffer's bytes as they are, with each
// alpha raised to the largest colour byte: a half-transparent red texel
// blended with "one", "oneMinusSourceAlpha" over blue gives the
// premultiplied sum; a read-back of colour (0.8, 0.04, 0.04, 0.4) comes
// back as premultiplied colour with alpha 0.8; an opaque BitmapData stays
// opaque.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.Texture;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class StoredPixels extends Sprite {
    private var s3:Stage3D;
    public function StoredPixels() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }
    private static function hex(v:uint):String { return v.toString(16); }
    private function created(e:Event):void {
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var vb:VertexBuffer3D = c.createVertexBuffer(3, 4);
        vb.uploadFromVector(Vector.<Number>([-1, -1, 0, 1,  3, -1, 2, 1,  -1, 3, 0, -1]), 0, 3);
        var ib:IndexBuffer3D = c.createIndexBuffer(3);
        ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var p:Program3D = c.createProgram();
        p.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        var t:Texture = c.createTexture(4, 4, "bgra", false);
        t.uploadFromBitmapData(new BitmapData(4, 4, true, 0x80FF0000));
        c.setProgram(p);
        c.setVertexBufferAt(0, vb, 0, "float2");
        c.setVertexBufferAt(1, vb, 2, "float2");
        c.setTextureAt(0, t);
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 1, 1, 1]));
        c.setBlendFactors("one", "oneMinusSourceAlpha");
        c.clear(0, 0, 1, 1);
        c.drawTriangles(ib);
        var bd:BitmapData = new BitmapData(32, 32, true, 0);
        c.drawToBitmapData(bd);
        trace("half red over blue: " + hex(bd.getPixel32(16, 16)));
        c.clear(0, 0, 0, 0);
        c.drawTriangles(ib);
        c.drawToBitmapData(bd);
        trace("half red over nothing: " + hex(bd.getPixel32(16, 16)));
        var plain:Program3D = c.createProgram();
        plain.upload(new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes,
                     new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.CONSTANT, 0]).bytes);
        c.setTextureAt(0, null);
        c.setVertexBufferAt(1, null);
        c.setProgram(plain);
        c.setBlendFactors("one", "zero");
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([0.8, 0.04, 0.04, 0.4]));
        c.clear();
        c.drawTriangles(ib);
        c.drawToBitmapData(bd);
        trace("read back (0.8, 0.04, 0.04, 0.4): " + hex(bd.getPixel32(16, 16)));
        var opaque:BitmapData = new BitmapData(8, 8, false, 0);
        c.drawToBitmapData(opaque);
        trace("into an opaque bitmap: " + hex(opaque.getPixel32(4, 4)));
        var disposed:BitmapData = new BitmapData(8, 8);
        disposed.dispose();
        try { c.drawToBitmapData(disposed); trace("disposed bitmap: ok"); }
        catch (x:Error) { trace("disposed bitmap: " + x.errorID); }
        try { t.uploadFromBitmapData(disposed); trace("upload of a disposed bitmap: ok"); }
        catch (x:Error) { trace("upload of a disposed bitmap: " + x.errorID); }
    }
}
}
