// render-mode: direct
// qel: --frames 4
// What each shader instruction computes, drawn from fragment constants and
// read back with drawToBitmapData, against the same sums done in script
// (within 2 of 255); then kil discarding a fragment.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.*;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class ShaderOps extends Sprite {
    private var s3:Stage3D;
    public function ShaderOps() {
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
    static const C:Array = [[0.25, 0.5, 0.81, 0], [0.5, 0.25, 0.75, 0], [4, 2, 1.25, 1], [1.25, 2.5, -0.25, 0],
                            [-1, -2, 0, 0], [0.25, 0, 0.81, 0], [1, 1, 1, 1]];
    static function dot(a:Array, b:Array, n:int):Number { var s:Number = 0; for (var i:int = 0; i < n; i++) s += a[i] * b[i]; return s; }
    private function created(e:Event):void {
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var vb:VertexBuffer3D = c.createVertexBuffer(3, 2);
        vb.uploadFromVector(Vector.<Number>([-1, -1, 3, -1, -1, 3]), 0, 3);
        var ib:IndexBuffer3D = c.createIndexBuffer(3);
        ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var consts:Vector.<Number> = new Vector.<Number>();
        for each (var r:Array in C) for each (var x:Number in r) consts.push(x);
        var vertex:ByteArray = prog(0, [T(0, D(0, 15, 3), S(0, 0))]);
        var a0:Array = C[0], a1:Array = C[1], a2:Array = C[2], a3:Array = C[3], a4:Array = C[4], a5:Array = C[5];
        function each(a:Array, f:Function):Array { return [f(a[0]), f(a[1]), f(a[2])]; }
        function pair(a:Array, b:Array, f:Function):Array { return [f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2])]; }
        function fract(v:Number):Number { return v - Math.floor(v); }
        function norm(a:Array):Array { var l:Number = Math.sqrt(dot(a, a, 3)); return [a[0] / l, a[1] / l, a[2] / l]; }
        var cases:Array = [
            ["add", 1, 0, 1, pair(a0, a1, function (p:Number, q:Number):Number { return p + q; })],
            ["sub", 2, 0, 1, pair(a0, a1, function (p:Number, q:Number):Number { return p - q; })],
            ["mul", 3, 0, 1, pair(a0, a1, function (p:Number, q:Number):Number { return p * q; })],
            ["div", 4, 0, 1, pair(a0, a1, function (p:Number, q:Number):Number { return p / q; })],
            ["rcp", 5, 2, -1, each(a2, function (p:Number):Number { return 1 / p; })],
            ["min", 6, 0, 1, pair(a0, a1, Math.min)],
            ["max", 7, 0, 1, pair(a0, a1, Math.max)],
            ["frc", 8, 3, -1, each(a3, fract)],
            ["sqt", 9, 0, -1, each(a0, Math.sqrt)],
            ["rsq", 10, 2, -1, each(a2, function (p:Number):Number { return 1 / Math.sqrt(p); })],
            ["pow", 11, 0, 1, pair(a0, a1, Math.pow)],
            ["log", 12, 2, -1, each(a2, function (p:Number):Number { return Math.log(p) / Math.LN2; })],
            ["exp", 13, 4, -1, each(a4, function (p:Number):Number { return Math.pow(2, p); })],
            ["nrm", 14, 1, -1, norm(a1)],
            ["sin", 15, 0, -1, each(a0, Math.sin)],
            ["cos", 16, 0, -1, each(a0, Math.cos)],
            ["crs", 17, 0, 1, [a0[1] * a1[2] - a0[2] * a1[1], a0[2] * a1[0] - a0[0] * a1[2], a0[0] * a1[1] - a0[1] * a1[0]]],
            ["dp3", 18, 0, 1, [dot(a0, a1, 3), dot(a0, a1, 3), dot(a0, a1, 3)]],
            ["dp4", 19, 0, 1, [dot(a0, a1, 4), dot(a0, a1, 4), dot(a0, a1, 4)]],
            ["abs", 20, 3, -1, each(a3, Math.abs)],
            ["neg", 21, 4, -1, each(a4, function (p:Number):Number { return -p; })],
            ["sat", 22, 3, -1, each(a3, function (p:Number):Number { return p; })],
            ["m33", 23, 1, 0, [dot(a1, a0, 3), dot(a1, a1, 3), dot(a1, a2, 3)]],
            ["m44", 24, 1, 0, [dot(a1, a0, 4), dot(a1, a1, 4), dot(a1, a2, 4)]],
            ["m43", 25, 1, 0, [dot(a1, a0, 3), dot(a1, a1, 3), dot(a1, a2, 3)]],
            ["sge", 41, 0, 1, pair(a0, a1, function (p:Number, q:Number):Number { return p >= q ? 1 : 0; })],
            ["slt", 42, 0, 1, pair(a0, a1, function (p:Number, q:Number):Number { return p < q ? 1 : 0; })],
            ["seq", 44, 0, 5, pair(a0, a5, function (p:Number, q:Number):Number { return p == q ? 1 : 0; })],
            ["sne", 45, 0, 5, pair(a0, a5, function (p:Number, q:Number):Number { return p != q ? 1 : 0; })]];
        var bd:BitmapData = new BitmapData(32, 32, true, 0);
        for each (var k:Array in cases) {
            var tokens:Array = [T(0, D(0, 15, 2), S(k[2], 1)),
                                T(k[1], D(1, 7, 2), S(0, 2), k[3] < 0 ? null : S(k[3], 1)),
                                T(0, D(1, 8, 2), S(6, 1)),
                                T(0, D(0, 15, 3), S(1, 2))];
            var p:Program3D = c.createProgram();
            try { p.upload(vertex, prog(1, tokens)); } catch (err:Error) { trace(k[0] + ": upload " + err.errorID); continue; }
            c.clear(0, 0, 0, 1);
            c.setProgram(p);
            c.setVertexBufferAt(0, vb, 0, "float2");
            c.setProgramConstantsFromVector("fragment", 0, consts);
            c.drawTriangles(ib);
            c.drawToBitmapData(bd);
            var px:uint = bd.getPixel32(16, 16);
            var got:Array = [(px >> 16) & 255, (px >> 8) & 255, px & 255];
            var want:Array = each(k[4], function (v:Number):int { return Math.round(Math.max(0, Math.min(1, v)) * 255); });
            var ok:Boolean = true;
            for (var i:int = 0; i < 3; i++) if (Math.abs(got[i] - want[i]) > 2) ok = false;
            trace(k[0] + ": " + (ok ? "ok" : "got " + got + " want " + want));
            c.present();
            p.dispose();
        }
        // kil: a negative x discards the fragment, the clear colour stays.
        var kil:Program3D = c.createProgram();
        kil.upload(vertex, prog(1, [T(0, D(0, 15, 2), S(4, 1)), [39, 0, 0, 0, 0, 0, 0, 0].concat(S(0, 2, 0x00), Z),
                                    T(0, D(0, 15, 3), S(6, 1))]));
        c.clear(1, 0, 0, 1);
        c.setProgram(kil);
        c.drawTriangles(ib);
        c.drawToBitmapData(bd);
        trace("kil x<0: " + bd.getPixel32(16, 16).toString(16));
        var keep:Program3D = c.createProgram();
        keep.upload(vertex, prog(1, [T(0, D(0, 15, 2), S(6, 1)), [39, 0, 0, 0, 0, 0, 0, 0].concat(S(0, 2, 0x00), Z),
                                     T(0, D(0, 15, 3), S(0, 1))]));
        c.clear(1, 0, 0, 1);
        c.setProgram(keep);
        c.drawTriangles(ib);
        c.drawToBitmapData(bd);
        trace("kil x>=0: " + bd.getPixel32(16, 16).toString(16));
    }
}
}
