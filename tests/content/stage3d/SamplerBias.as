// render-mode: direct
// qel: --frames 3
// The level-of-detail bias of a sampler, in eighths of a level: a 32 by
// 32 texture whose levels 0, 1 and 2 are red, green and blue, drawn one
// texel a pixel (level 0), reads level 1 with a bias of 8 and level 2 with
// 16, through nearest and linear mip levels alike; -8 stays on level 0.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.display3D.textures.*;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class SamplerBias extends Sprite {
    private var s3:Stage3D;
    public function SamplerBias() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }
    static const Z:Array = [0,0,0,0,0,0,0,0];
    static function D(num:int, mask:int, type:int):Array { return [num, 0, mask, type]; }
    static function S(num:int, type:int, swz:int = 0xE4):Array { return [num, 0, 0, swz, type, 0, 0, 0]; }
    static function T(op:int, d:Array, s1:Array, s2:Array = null):Array { return [op, 0, 0, 0].concat(d, s1, s2 == null ? Z : s2); }
    static function prog(type:int, tokens:Array):ByteArray {
        var b:ByteArray = new ByteArray(); b.endian = Endian.LITTLE_ENDIAN;
        for each (var v:int in [0xA0, 1, 0, 0, 0, 0xA1, type]) b.writeByte(v);
        for each (var t:Array in tokens) for each (var x:int in t) b.writeByte(x);
        return b;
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
        var t:Texture = c.createTexture(32, 32, "bgra", false);
        var colours:Array = [0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0xffffff, 0xffffff];
        for (var l:int = 0; l < 6; l++) t.uploadFromBitmapData(new BitmapData(32 >> l, 32 >> l, false, colours[l]), l);
        c.setTextureAt(0, t);
        var V:Array = [T(0, D(0, 15, 3), S(0, 0)), T(0, D(0, 15, 4), S(1, 0))];
        var out:BitmapData = new BitmapData(32, 32, true, 0);
        for each (var bias:int in [0, 8, 16, -8]) {
            for each (var mip:int in [1, 2]) {
                var F:Array = [T(40, D(0, 15, 2), S(0, 4), [0, 0, bias & 255, 0, 5, 0, 0, mip]), T(0, D(0, 15, 3), S(0, 2))];
                var p:Program3D = c.createProgram();
                p.upload(prog(0, V), prog(1, F));
                c.setProgram(p);
                c.clear(0, 0, 0, 1);
                c.drawTriangles(indices);
                c.drawToBitmapData(out);
                trace("bias " + bias + " mip " + mip + ": " + hex(out.getPixel32(16, 16)));
            }
        }
        c.present();
    }
}
}
