// render-mode: direct
// debug-mode
// qel: --frames 4
// Hand-made shader bytecode breaking each validation rule, with the
// message of its error (a debugging player shows the arguments), and the
// linkage errors of a pair.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
import tevix.utils.getQualifiedClassName;

public class ShaderValidation extends Sprite {
    private var s3:Stage3D;
    public function ShaderValidation() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }
    static function hdr(type:int, version:int = 1, magic:int = 0xA0, id:int = 0xA1):Array {
        return [magic, version & 255, 0, 0, 0, id, type];
    }
    static function D(num:int, mask:int, type:int):Array { return [num & 255, num >> 8, mask, type]; }
    static function S(num:int, type:int, swz:int = 0xE4, off:int = 0, itype:int = 0, icomp:int = 0, ind:int = 0):Array {
        return [num & 255, num >> 8, off & 255, swz, type, itype, icomp, ind];
    }
    static function SMP(num:int, fmt:int = 0, dim:int = 0, special:int = 0, wrap:int = 0, mip:int = 0, filter:int = 0):Array {
        return [num, 0, 0, 0, 5, fmt | (dim << 4), special | (wrap << 4), mip | (filter << 4)];
    }
    static const Z:Array = [0,0,0,0,0,0,0,0];
    static function T(op:int, d:Array, s1:Array, s2:Array = null):Array {
        return [op & 255, (op >> 8) & 255, 0, 0].concat(d, s1, s2 == null ? Z : s2);
    }
    static function prog(parts:Array):ByteArray {
        var b:ByteArray = new ByteArray(); b.endian = Endian.LITTLE_ENDIAN;
        for each (var p:Array in parts) for each (var v:int in p) b.writeByte(v);
        return b;
    }
    // good pair: vertex mov op, va0; fragment mov oc, fc0
    static function gv():ByteArray { return prog([hdr(0), T(0, D(0, 15, 3), S(0, 0))]); }
    static function gf():ByteArray { return prog([hdr(1), T(0, D(0, 15, 3), S(0, 1))]); }
    private function created(e:Event):void {
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var p:Program3D = c.createProgram();
        function v(name:String, b:ByteArray):void { up(name + " (vertex)", b, gf()); }
        function f(name:String, b:ByteArray):void { up(name + " (fragment)", gv(), b); }
        function up(name:String, vb:ByteArray, fb:ByteArray):void {
            try { p.upload(vb, fb); trace(name + ": ok"); }
            catch (e:Error) { trace(name + ": " + getQualifiedClassName(e) + " " + e.errorID + " " + e.message); }
        }
        var b30:ByteArray = gv(); b30.length = 30; v("30 bytes", b30);
        v("31 bytes", gv());
        var bm:ByteArray = gv(); bm[0] = 0xA2; v("bad magic", bm);
        v("version 2", prog([hdr(0, 2), T(0, D(0, 15, 3), S(0, 0))]));
        v("version 0", prog([hdr(0, 0), T(0, D(0, 15, 3), S(0, 0))]));
        v("type id", prog([hdr(0, 1, 0xA0, 0xA2), T(0, D(0, 15, 3), S(0, 0))]));
        v("shader type 2", prog([hdr(2), T(0, D(0, 15, 3), S(0, 0))]));
        v("opcode 46", prog([hdr(0), T(46, D(0, 15, 3), S(0, 0))]));
        v("opcode 300", prog([hdr(0), T(300, D(0, 15, 3), S(0, 0))]));
        v("ddx", prog([hdr(0), T(26, D(0, 15, 3), S(0, 0))]));
        v("tex in vertex", prog([hdr(0), T(40, D(0, 15, 2), S(0, 0), SMP(0)), T(0, D(0, 15, 3), S(0, 2))]));
        v("add vc vc", prog([hdr(0), T(1, D(0, 15, 3), S(0, 1), S(1, 1))]));
        v("rcp vc", prog([hdr(0), T(5, D(0, 15, 3), S(0, 1))]));
        v("mov vc", prog([hdr(0), T(0, D(0, 15, 3), S(0, 1))]));
        v("m44 swizzled", prog([hdr(0), T(24, D(0, 15, 3), S(0, 0), S(0, 1, 0x1B))]));
        v("m44 vc124", prog([hdr(0), T(24, D(0, 15, 3), S(0, 0), S(124, 1))]));
        v("m44 vc125", prog([hdr(0), T(24, D(0, 15, 3), S(0, 0), S(125, 1))]));
        v("both indirect constants", prog([hdr(0), T(1, D(0, 15, 3), S(0, 1, 0xE4, 0, 0, 0, 0x80), S(0, 1, 0xE4, 0, 0, 1, 0x80))]));
        f("kil with dest", prog([hdr(1), T(0, D(0, 15, 2), S(0, 1)), T(39, D(0, 1, 2), S(0, 2, 0)), T(0, D(0, 15, 3), S(0, 1))]));
        f("kil from a constant", prog([hdr(1), T(39, [0,0,0,0], S(0, 1, 0)), T(0, D(0, 15, 3), S(0, 1))]));
        f("kil swizzle xyzw", prog([hdr(1), T(39, [0,0,0,0], S(0, 4, 0xE4)), T(0, D(0, 15, 3), S(0, 1))]));
        v("dest vt8", prog([hdr(0), T(0, D(8, 15, 2), S(0, 0)), T(0, D(0, 15, 3), S(0, 0))]));
        v("dest mask 0x1f", prog([hdr(0), T(0, D(0, 0x1f, 3), S(0, 0))]));
        v("dest attribute", prog([hdr(0), T(0, D(0, 15, 0), S(0, 0))]));
        v("dest constant", prog([hdr(0), T(0, D(0, 15, 1), S(0, 0))]));
        v("dest sampler", prog([hdr(0), T(0, D(0, 15, 5), S(0, 0))]));
        v("dest type 6", prog([hdr(0), T(0, D(0, 15, 6), S(0, 0))]));
        v("dest mask 0", prog([hdr(0), T(0, D(0, 0, 3), S(0, 0))]));
        v("nrm .xy", prog([hdr(0), T(14, D(0, 3, 2), S(0, 0)), T(0, D(0, 15, 3), S(0, 0))]));
        v("nrm .xyz", prog([hdr(0), T(14, D(0, 7, 2), S(0, 0)), T(0, D(0, 15, 3), S(0, 0))]));
        f("dest varying", prog([hdr(1), T(0, D(0, 15, 4), S(0, 1)), T(0, D(0, 15, 3), S(0, 1))]));
        f("oc .xyz", prog([hdr(1), T(0, D(0, 7, 3), S(0, 1))]));
        f("oc twice", prog([hdr(1), T(0, D(0, 15, 3), S(0, 1)), T(0, D(0, 15, 3), S(1, 1))]));
        f("oc output 1", prog([hdr(1), T(0, D(1, 15, 3), S(0, 1))]));
        var many:Array = [hdr(0)]; for (var i:int = 0; i < 200; i++) many.push(T(0, D(0, 15, 3), S(0, 0)));
        v("200 tokens", prog(many));
        many.push(T(0, D(0, 15, 3), S(0, 0)));
        v("201 tokens", prog(many));
        v("unused operand", prog([hdr(0), T(0, D(0, 15, 3), S(0, 0), S(1, 0))]));
        f("sampler 8", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(8))]));
        v("sampler in vertex", prog([hdr(0), T(0, D(0, 15, 3), SMP(0))]));
        f("sampler first operand", prog([hdr(1), T(40, D(0, 15, 3), SMP(0), SMP(0))]));
        f("cube repeat", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(0, 0, 1, 0, 1))]));
        f("dim 2", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(0, 0, 2))]));
        f("filter 2", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(0, 0, 0, 0, 0, 0, 2))]));
        f("mip 3", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(0, 0, 0, 0, 0, 3))]));
        f("wrap 2", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(0, 0, 0, 0, 2))]));
        f("special 4", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(0, 0, 0, 4))]));
        f("special 8", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), SMP(0, 0, 0, 8))]));
        f("tex source2 not sampler", prog([hdr(1), T(40, D(0, 15, 3), S(0, 1), S(1, 1))]));
        v("reserved byte7", prog([hdr(0), T(0, D(0, 15, 3), S(0, 0, 0xE4, 0, 0, 0, 1))]));
        v("reserved type 0x10", prog([hdr(0), T(0, D(0, 15, 3), S(0, 0x10))]));
        f("indirect in fragment", prog([hdr(1), T(0, D(0, 15, 3), S(0, 1, 0xE4, 0, 1, 0, 0x80))]));
        v("indirect into temp", prog([hdr(0), T(0, D(0, 15, 2), S(0, 0)), T(0, D(0, 15, 3), S(0, 2, 0xE4, 0, 0, 0, 0x80))]));
        v("indirect index output", prog([hdr(0), T(0, D(0, 15, 3), S(0, 1, 0xE4, 0, 3, 0, 0x80))]));
        v("indirect index temp unwritten", prog([hdr(0), T(0, D(0, 15, 3), S(0, 1, 0xE4, 0, 2, 0, 0x80))]));
        v("indirect index temp x only, comp y", prog([hdr(0), T(0, D(0, 1, 2), S(0, 0)), T(0, D(0, 15, 3), S(0, 1, 0xE4, 0, 2, 1, 0x80))]));
        v("indirect ok", prog([hdr(0), T(0, D(0, 15, 3), S(0, 1, 0xE4, 4, 0, 0, 0x80))]));
        v("direct with offset", prog([hdr(0), T(0, D(0, 15, 3), S(0, 0, 0xE4, 1))]));
        v("varying read in vertex", prog([hdr(0), T(0, D(0, 15, 3), S(0, 4))]));
        f("attribute in fragment", prog([hdr(1), T(0, D(0, 15, 3), S(0, 0))]));
        v("read output", prog([hdr(0), T(0, D(0, 15, 3), S(0, 3))]));
        v("temp unwritten", prog([hdr(0), T(0, D(0, 15, 3), S(0, 2))]));
        v("temp y after x", prog([hdr(0), T(0, D(0, 1, 2), S(0, 0)), T(0, D(0, 15, 3), S(0, 2, 0x55))]));
        v("temp x after x", prog([hdr(0), T(0, D(0, 1, 2), S(0, 0)), T(0, D(0, 15, 3), S(0, 2, 0x00))]));
        v("va8", prog([hdr(0), T(0, D(0, 15, 3), S(8, 0))]));
        v("vc128", prog([hdr(0), T(0, D(0, 15, 3), S(128, 1))]));
        f("fc28", prog([hdr(1), T(0, D(0, 15, 3), S(28, 1))]));
        v("v8 write", prog([hdr(0), T(0, D(8, 15, 4), S(0, 0)), T(0, D(0, 15, 3), S(0, 0))]));
        f("two samplers differing filter", prog([hdr(1), T(40, D(0, 15, 2), S(0, 1), SMP(0)), T(40, D(1, 15, 2), S(0, 1), SMP(0, 0, 0, 0, 0, 0, 1)), T(0, D(0, 15, 3), S(0, 2))]));
        f("two samplers differing special", prog([hdr(1), T(40, D(0, 15, 2), S(0, 1), SMP(0)), T(40, D(1, 15, 2), S(0, 1), SMP(0, 0, 0, 8)), T(1, D(0, 15, 3), S(0, 2), S(1, 2))]));
        up("varying partially written", prog([hdr(0), T(0, D(0, 3, 4), S(0, 0)), T(0, D(0, 15, 3), S(0, 0))]), prog([hdr(1), T(0, D(0, 15, 3), S(0, 4, 0))]));
        up("varying not written", prog([hdr(0), T(0, D(0, 15, 4), S(0, 0)), T(0, D(0, 15, 3), S(0, 0))]), prog([hdr(1), T(0, D(0, 15, 3), S(1, 4))]));
        up("fragment output not written", gv(), prog([hdr(1), T(0, D(0, 15, 2), S(0, 1))]));
        up("vertex output partial", prog([hdr(0), T(0, D(0, 7, 3), S(0, 0))]), gf());
        up("swapped", gf(), gv());
        up("big endian", (function ():ByteArray { var b:ByteArray = new ByteArray(); b.writeBytes(gv()); return b; })(), gf());
        up("empty fragment", gv(), new ByteArray());
    }
}
}
