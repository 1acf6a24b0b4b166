// render-mode: direct
// qel: --frames 6
// with: ShaderBytes.as
// Buffer uploads at the edges of their ranges: negative and past-the-end
// starts and counts, offsets at the byte array's end (refused even for no
// elements), indices above 65535 kept as their low 16 bits (70000 draws
// with 4465 vertices and not with 4464), and the order of the checks once
// the context is gone.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class BufferEdges extends Sprite {
    private var s3:Stage3D;

    public function BufferEdges() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            var kind:String = e is RangeError ? "RangeError" : e is ArgumentError ? "ArgumentError" :
                              e is TypeError ? "TypeError" : "Error";
            trace(what + ": " + kind + " " + e.errorID);
        }
    }

    private static function bytes(n:int):ByteArray {
        var b:ByteArray = new ByteArray();
        b.length = n;
        return b;
    }

    private function created(e:Event):void {
        s3.removeEventListener("context3DCreate", created);
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var indices:IndexBuffer3D = c.createIndexBuffer(12);
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 2);
        var cases:Array = [
            ["indices from bytes at the end, none", function ():void { indices.uploadFromByteArray(bytes(8), 8, 0, 0); }],
            ["indices from bytes, start -1", function ():void { indices.uploadFromByteArray(bytes(8), 0, -1, 1); }],
            ["indices from bytes, offset -1", function ():void { indices.uploadFromByteArray(bytes(8), -1, 0, 1); }],
            ["indices from bytes, count -1", function ():void { indices.uploadFromByteArray(bytes(8), 0, 0, -1); }],
            ["indices from bytes, 4 of 7 bytes", function ():void { indices.uploadFromByteArray(bytes(7), 0, 0, 4); }],
            ["indices from bytes, 4 at 8 of 12", function ():void { indices.uploadFromByteArray(bytes(8), 0, 8, 4); }],
            ["indices from bytes, 4 at 9 of 12", function ():void { indices.uploadFromByteArray(bytes(8), 0, 9, 4); }],
            ["indices from a vector, count -1", function ():void { indices.uploadFromVector(Vector.<uint>([0]), 0, -1); }],
            ["indices from a vector, start -1", function ():void { indices.uploadFromVector(Vector.<uint>([0]), -1, 1); }],
            ["indices from a vector, start 13", function ():void { indices.uploadFromVector(new Vector.<uint>(), 13, 0); }],
            ["vertices from bytes at the end, none", function ():void { vertices.uploadFromByteArray(bytes(8), 8, 0, 0); }],
            ["vertices from bytes, offset -1", function ():void { vertices.uploadFromByteArray(bytes(8), -1, 0, 1); }],
            ["vertices from bytes, start -1", function ():void { vertices.uploadFromByteArray(bytes(8), 0, -1, 1); }],
            ["vertices from bytes, 1 of 7 bytes", function ():void { vertices.uploadFromByteArray(bytes(7), 0, 0, 1); }],
            ["vertices from bytes, 1 at 3 of 4", function ():void { vertices.uploadFromByteArray(bytes(8), 0, 3, 1); }],
            ["vertices from bytes, 1 at 4 of 4", function ():void { vertices.uploadFromByteArray(bytes(8), 0, 4, 1); }],
            ["vertices from a vector, start -1", function ():void { vertices.uploadFromVector(Vector.<Number>([0, 0]), -1, 1); }],
            ["vertices from a vector, count -1", function ():void { vertices.uploadFromVector(Vector.<Number>([0, 0]), 0, -1); }],
            ["vertices from a vector, none at 4", function ():void { vertices.uploadFromVector(new Vector.<Number>(), 4, 0); }],
            ["vertices from a vector, none at 5", function ():void { vertices.uploadFromVector(new Vector.<Number>(), 5, 0); }]];
        for each (var k:Array in cases)
            attempt(k[0], k[1]);

        // One triangle whose last index is 70000: stored as 4464.
        var program:Program3D = c.createProgram();
        program.upload(new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes,
                       new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.CONSTANT, 0]).bytes);
        c.setProgram(program);
        var wide:IndexBuffer3D = c.createIndexBuffer(3);
        wide.uploadFromVector(Vector.<uint>([0, 1, 70000]), 0, 3);
        for each (var n:int in [4465, 4464]) {
            var many:VertexBuffer3D = c.createVertexBuffer(n, 2);
            many.uploadFromVector(new Vector.<Number>(n * 2), 0, n);
            c.setVertexBufferAt(0, many, 0, Context3DVertexBufferFormat.FLOAT_2);
            c.clear();
            attempt("index 70000 with " + n + " vertices", function ():void { c.drawTriangles(wide); });
            c.present();
        }

        c.dispose();
        attempt("gone: indices from a vector, too few", function ():void { indices.uploadFromVector(Vector.<uint>([0]), 0, 2); });
        attempt("gone: indices from a vector", function ():void { indices.uploadFromVector(Vector.<uint>([0]), 0, 1); });
        attempt("gone: indices from bytes, too few", function ():void { indices.uploadFromByteArray(bytes(1), 0, 0, 1); });
        attempt("gone: vertices from a vector, too few", function ():void { vertices.uploadFromVector(Vector.<Number>([0]), 0, 1); });
        attempt("gone: vertices from bytes, too few", function ():void { vertices.uploadFromByteArray(bytes(1), 0, 0, 1); });
    }
}
}
