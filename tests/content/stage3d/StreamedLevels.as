// render-mode: direct
// qel: --frames 4
// debug-mode
// with: ShaderBytes.as
// A 256 by 256 texture streaming from level 3: sampled with mip levels it
// is incomplete until levels 3 to 8 are all there (level 3, 32 by 32, red,
// then covers the 32 by 32 back buffer one texel a pixel); sampled without
// them its missing base level is refused. A cube of size 1 with only face
// 2 drawn into is incomplete until the other five faces come.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.*;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.getQualifiedClassName;

public class StreamedLevels extends Sprite {
    private var s3:Stage3D;
    public function StreamedLevels() {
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
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1,  1, -1, 1, 1]), 0, 4);
        var indices:IndexBuffer3D = c.createIndexBuffer(6);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        c.setVertexBufferAt(0, vertices, 0, "float2");
        c.setVertexBufferAt(1, vertices, 2, "float2");
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([1, 1, 1, 1]));
        var out:BitmapData = new BitmapData(32, 32, true, 0);
        function program(sampler:Array):Program3D {
            var p:Program3D = c.createProgram();
            p.upload(ShaderBytes.vertexProgram(), new ShaderBytes(1).op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0], sampler)
                .op(ShaderBytes.MUL, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0], [ShaderBytes.CONSTANT, 0]).bytes);
            return p;
        }
        var mipped:Program3D = program([ShaderBytes.SAMPLER, 0, 0, 0, 0, 0, 1]);
        var plain:Program3D = program([ShaderBytes.SAMPLER, 0, 0]);
        var cubic:Program3D = program([ShaderBytes.SAMPLER, 0, 0, 0, 1]);
        var st:Texture = c.createTexture(256, 256, "bgra", false, 3);
        for (var l:int = 8; l >= 3; l--) {
            st.uploadFromBitmapData(new BitmapData(256 >> l, 256 >> l, false, l == 3 ? 0xff0000 : 0x0000ff), l);
            c.setProgram(mipped);
            c.setTextureAt(0, st);
            c.clear(0, 0, 0, 1);
            attempt("mipped with levels " + l + "-8", function ():void { c.drawTriangles(indices); });
        }
        c.drawToBitmapData(out);
        trace("pixel " + hex(out.getPixel32(5, 5)));
        c.setProgram(plain);
        attempt("plain", function ():void { c.drawTriangles(indices); });
        var cube:CubeTexture = c.createCubeTexture(1, "bgra", false);
        var rt:Texture = c.createTexture(1, 1, "bgra", true);
        c.setTextureAt(0, null);
        c.setRenderToTexture(cube, false, 0, 2);
        c.clear(0, 1, 0, 1);
        c.setRenderToBackBuffer();
        c.setProgram(cubic);
        c.setTextureAt(0, cube);
        c.clear(0, 0, 0, 1);
        attempt("cube face 2 rendered", function ():void { c.drawTriangles(indices); });
        for (var f:int = 0; f < 6; f++) {
            if (f != 2) cube.uploadFromBitmapData(new BitmapData(1, 1, false, 0x808080), f);
        }
        attempt("cube all faces", function ():void { c.drawTriangles(indices); });
        c.present();
    }
}
}
