// render-mode: direct
// qel: --frames 6
// with: ShaderBytes.as
// The errors script gets for bad use of a context, each traced as its
// class and id: bad program bytecode, indices and registers out of range,
// uploads outside a buffer, a draw past the indices, present without a
// clear, then use after dispose (of a buffer: silent; of the context:
// 3694), after which the Stage3D gets a new context.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DProgramType;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
import tevix.utils.getQualifiedClassName;

public class ContextErrors extends Sprite {
    private var s3:Stage3D;
    private var contexts:int = 0;

    public function ContextErrors() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + getQualifiedClassName(e) + " " + e.errorID);
        }
    }

    private static function bytes(values:Array, endian:String = "littleEndian"):ByteArray {
        var b:ByteArray = new ByteArray();
        b.endian = endian;
        for each (var v:int in values) b.writeByte(v);
        return b;
    }

    private function created(e:Event):void {
        contexts++;
        var c:Context3D = s3.context3D;
        trace("context " + contexts + " " + (c != null));
        if (contexts > 1) {
            trace("new context, OpenGL " + (c.driverInfo.indexOf("OpenGL") == 0));
            return;
        }
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var vertex:ByteArray = ShaderBytes.vertexProgram();
        var fragment:ByteArray = ShaderBytes.fragmentProgram();
        var program:Program3D = c.createProgram();
        var badOpcode:ByteArray = new ShaderBytes(0).op(99, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes;
        var fragmentAsVertex:ByteArray = new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes;
        var badHeader:ByteArray = ShaderBytes.vertexProgram();
        badHeader[0] = 0xA2;
        var bigEndian:ByteArray = new ByteArray();
        bigEndian.writeBytes(vertex);
        var cases:Array = [
            ["empty vertex program", new ByteArray(), fragment],
            ["big-endian vertex program", bigEndian, fragment],
            ["bad header", badHeader, fragment],
            ["opcode out of range", badOpcode, fragment],
            ["fragment program as vertex", fragmentAsVertex, fragment],
            ["programs swapped", fragment, vertex],
            ["null vertex program", null, fragment],
            ["good pair", vertex, fragment]];
        for each (var k:Array in cases)
            attempt("upload " + k[0], function ():void { program.upload(k[1], k[2]); });

        var vertices:VertexBuffer3D = c.createVertexBuffer(3, 4);
        var indices:IndexBuffer3D = c.createIndexBuffer(12);
        var three:Vector.<Number> = Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1]);
        attempt("vertex stream 8", function ():void { c.setVertexBufferAt(8, vertices, 0, Context3DVertexBufferFormat.FLOAT_2); });
        attempt("vertex stream -1", function ():void { c.setVertexBufferAt(-1, vertices, 0, Context3DVertexBufferFormat.FLOAT_2); });
        attempt("vertex format", function ():void { c.setVertexBufferAt(0, vertices, 0, "float5"); });
        attempt("sampler 8", function ():void { c.setTextureAt(8, null); });
        attempt("vertex registers 127-128", function ():void {
            c.setProgramConstantsFromVector(Context3DProgramType.VERTEX, 127, Vector.<Number>([1, 2, 3, 4, 5, 6, 7, 8]));
        });
        attempt("fragment register 28", function ():void {
            c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 28, Vector.<Number>([1, 2, 3, 4]));
        });
        attempt("indices 5..15 of 12", function ():void {
            indices.uploadFromVector(Vector.<uint>([0, 1, 2, 0, 1, 2, 0, 1, 2, 0]), 5, 10);
        });
        attempt("count 0 at the end", function ():void { indices.uploadFromVector(new Vector.<uint>(), 12, 0); });
        attempt("vertices 2..5 of 3", function ():void { vertices.uploadFromVector(three, 2, 3); });
        attempt("too few values", function ():void { vertices.uploadFromVector(Vector.<Number>([1, 2]), 0, 1); });
        attempt("vertex buffer of 65 values", function ():void { c.createVertexBuffer(10, 65); });
        attempt("index buffer of -1", function ():void { c.createIndexBuffer(-1); });
        attempt("texture of 3x4", function ():void { c.createTexture(3, 4, "bgra", false); });

        vertices.uploadFromVector(three, 0, 3);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2]), 0, 12);
        var plain:Program3D = c.createProgram();
        plain.upload(new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes,
                     new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.CONSTANT, 0]).bytes);
        c.setProgram(plain);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        attempt("draw before clear", function ():void { c.drawTriangles(indices, 0, 1); });
        c.clear();
        attempt("draw 5 triangles of 4", function ():void { c.drawTriangles(indices, 0, 5); });
        attempt("draw from index 9, 2 triangles", function ():void { c.drawTriangles(indices, 9, 2); });
        attempt("draw all", function ():void { c.drawTriangles(indices); });
        attempt("null index buffer", function ():void { c.drawTriangles(null); });
        attempt("present", function ():void { c.present(); });
        attempt("present without clear", function ():void { c.present(); });
        c.enableErrorChecking = false;
        attempt("present without clear, no checking", function ():void { c.present(); });
        c.enableErrorChecking = true;

        vertices.dispose();
        attempt("upload to a disposed buffer", function ():void { vertices.uploadFromVector(three, 0, 3); });
        c.dispose();
        trace("disposed, driverInfo " + c.driverInfo + ", context3D " + s3.context3D);
        attempt("upload after the context's dispose", function ():void { indices.uploadFromVector(Vector.<uint>([0]), 0, 1); });
        attempt("program upload after dispose", function ():void { plain.upload(vertex, fragment); });
        attempt("clear after dispose", function ():void { c.clear(); });
        attempt("createProgram after dispose", function ():void { c.createProgram(); });
        attempt("drawToBitmapData after dispose", function ():void { c.drawToBitmapData(new BitmapData(32, 32)); });
        attempt("setCulling after dispose", function ():void { c.setCulling("back"); });
        attempt("setCulling bad after dispose", function ():void { c.setCulling("sideways"); });
        c.enableErrorChecking = false;
        attempt("present after dispose, no checking", function ():void { c.present(); });
    }
}
}
