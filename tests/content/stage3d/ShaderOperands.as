// render-mode: direct
// qel: --frames 3
// The translator's operands against what each instruction computes, read
// back from one pixel: write masks with swizzles (.xz from .yzwx), compares
// into one or two components, dp3 of a swizzled source into .x, masked
// neg/abs, a replicated swizzle; and indirect constant reads in the vertex
// program (vc[va1.x + offset], with a negative offset, a swizzle, and next
// to an m44 that reads the constants directly).
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class ShaderOperands extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    public function ShaderOperands() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }
    static const Z:Array = [0,0,0,0,0,0,0,0];
    static function D(num:int, mask:int, type:int):Array { return [num, 0, mask, type]; }
    static function S(num:int, type:int, swz:int = 0xE4):Array { return [num, 0, 0, swz, type, 0, 0, 0]; }
    static function I(num:int, offset:int, swz:int, indexType:int, indexNum:int, select:int):Array {
        return [indexNum, 0, offset & 255, swz, 1, indexType, select, 0x80]; }
    static function T(op:int, d:Array, s1:Array, s2:Array = null):Array { return [op, 0, 0, 0].concat(d, s1, s2 == null ? Z : s2); }
    static function prog(type:int, tokens:Array):ByteArray {
        var b:ByteArray = new ByteArray(); b.endian = Endian.LITTLE_ENDIAN;
        for each (var v:int in [0xA0, 1, 0, 0, 0, 0xA1, type]) b.writeByte(v);
        for each (var t:Array in tokens) for each (var x:int in t) b.writeByte(x);
        return b;
    }
    private static function hex(c:uint):String {
        var s:String = c.toString(16);
        while (s.length < 8) s = "0" + s;
        return s;
    }
    private var ib:IndexBuffer3D;
    private function run(name:String, vertex:Array, fragment:Array):void {
        try {
            var p:Program3D = c.createProgram();
            p.upload(prog(0, vertex), prog(1, fragment));
            c.setProgram(p);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(ib);
            var out:BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(out);
            trace(name + ": " + hex(out.getPixel32(16, 16)));
        } catch (e:Error) { trace(name + ": " + e.errorID + " " + e.message); }
    }
    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var vb:VertexBuffer3D = c.createVertexBuffer(3, 3);
        vb.uploadFromVector(Vector.<Number>([-1, -1, 2, 3, -1, 2, -1, 3, 2]), 0, 3);
        ib = c.createIndexBuffer(3);
        ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        c.setVertexBufferAt(0, vb, 0, "float2");
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([0.2, 0.4, 0.6, 0.8,  0, 0, 0, 1,  0, 0.5, 0.5, 0,  1, 0, 0, 0]));
        c.setProgramConstantsFromVector("vertex", 0, Vector.<Number>([1, 0, 0, 1,  0, 1, 0, 1,  0, 0, 1, 1,  1, 1, 0, 1,  0.2, 0.4, 0.6, 1]));
        var V:Array = [T(0, D(0, 15, 3), S(0, 0))];
        // ft0 = fc1 (0,0,0,1), ft1 = fc0 (0.2, 0.4, 0.6, 0.8)
        var pre:Array = [T(0, D(0, 15, 2), S(1, 1)), T(0, D(1, 15, 2), S(0, 1))];
        // .yzwx = 01 10 11 00 -> 0x39
        run("mov .xz from .yzwx (0.4, 0, 0.8, 1)", V, pre.concat([T(0, D(0, 5, 2), S(0, 1, 0x39)), T(0, D(0, 15, 3), S(0, 2))]));
        run("slt .y 0.4<0.5 (0,1,0,1)", V, pre.concat([T(0x2a, D(0, 2, 2), S(1, 2), S(2, 1)), T(0, D(0, 15, 3), S(0, 2))]));
        run("sge .xy (0.2>=0, 0.4>=0.5) (1,0,0,1)", V, pre.concat([T(0x29, D(0, 3, 2), S(1, 2), S(2, 1)), T(0, D(0, 15, 3), S(0, 2))]));
        // .wzyx = 00 01 10 11 -> 0x1B
        run("dp3 .x of .wzy with (1,0,0) (0.8,0,0,1)", V, pre.concat([T(0x12, D(0, 1, 2), S(1, 2, 0x1B), S(3, 1)), T(0, D(0, 15, 3), S(0, 2))]));
        run("neg .z then abs (0,0,0.6,1)", V, pre.concat([T(0x15, D(0, 4, 2), S(1, 2)), T(0x14, D(0, 4, 2), S(0, 2)), T(0, D(0, 15, 3), S(0, 2))]));
        // sub .w swizzle xxxx: ft0.w = 0.2 - 0 ... keep alpha
        run("add .y from .xxxx (0, 0.4, 0, 1)", V, pre.concat([T(1, D(0, 2, 2), S(1, 2, 0), S(1, 2, 0)), T(0, D(0, 15, 3), S(0, 2))]));
        // Indirect constants in the vertex program: v0 = vc[va1.x + k]
        var idx:VertexBuffer3D = c.createVertexBuffer(3, 1);
        idx.uploadFromVector(Vector.<Number>([2, 2, 2]), 0, 3);
        c.setVertexBufferAt(1, idx, 0, "float1");
        var F:Array = [T(0, D(0, 15, 3), S(0, 4))];
        run("vc[va1.x + 0] = vc2 blue", [T(0, D(0, 15, 3), S(0, 0)), T(0, D(0, 15, 4), I(0, 0, 0xE4, 0, 1, 0))], F);
        run("vc[va1.x + 1] = vc3 yellow", [T(0, D(0, 15, 3), S(0, 0)), T(0, D(0, 15, 4), I(0, 1, 0xE4, 0, 1, 0))], F);
        run("vc[va1.x - 1] = vc1 green", [T(0, D(0, 15, 3), S(0, 0)), T(0, D(0, 15, 4), I(0, -1, 0xE4, 0, 1, 0))], F);
        run("vc[va1.x + 2].zyxw = vc4 swizzled (0.6,0.4,0.2,1)", [T(0, D(0, 15, 3), S(0, 0)), T(0, D(0, 15, 4), I(0, 2, 0xC6, 0, 1, 0))], F);
        // with m44 also present (constants as an array): output = m44(va0, vc5..8)
        c.setProgramConstantsFromVector("vertex", 5, Vector.<Number>([1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1]));
        run("m44 via vc5 + indirect vc[va1.x] blue", [T(0x18, D(0, 15, 3), S(0, 0), S(5, 1)), T(0, D(0, 15, 4), I(0, 0, 0xE4, 0, 1, 0))], F);
        c.present();
    }
}
}
