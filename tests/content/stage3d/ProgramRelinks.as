// render-mode: direct
// qel: --frames 6
// with: ShaderBytes.as
// Programs of a baselineConstrained context: an upload that fails (sgn is
// not implemented in this version: 3621; an opcode out of range: 3620)
// takes the program's earlier, good upload away, so drawing with it fails
// (3600), and a good upload brings it back. The drawing copies the
// position to the colour (x red, y green, at the pixel centres).
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class ProgramRelinks extends Sprite {
    private static const SGN:int = 0x2b;
    private var s3:Stage3D;
    private var c:Context3D;
    private var quad:IndexBuffer3D;

    public function ProgramRelinks() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D("auto", "baselineConstrained");
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + (e is ArgumentError ? "ArgumentError" : "Error") + " " + e.errorID);
        }
    }

    // Upper left and lower right of the 32 x 32 back buffer.
    private function draw(what:String):void {
        attempt(what, function ():void {
            c.clear(0, 0, 1, 1);
            c.drawTriangles(quad);
            var shot:BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(shot);
            trace(what + ": " + shot.getPixel32(4, 4).toString(16) + " " + shot.getPixel32(28, 28).toString(16));
        });
        c.present();
    }

    private function created(e:Event):void {
        s3.removeEventListener("context3DCreate", created);
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 2);
        vertices.uploadFromVector(Vector.<Number>([-1, 1,  1, 1,  -1, -1,  1, -1]), 0, 4);
        quad = c.createIndexBuffer(6);
        quad.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);

        var vertex:ByteArray = new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0])
            .op(ShaderBytes.MOV, ShaderBytes.VARYING, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes;
        var signs:ByteArray = new ShaderBytes(1).op(SGN, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0])
            .op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0]).bytes;
        var copy:ByteArray = new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.VARYING, 0]).bytes;
        var bad:ByteArray = new ShaderBytes(1).op(99, ShaderBytes.OUTPUT, 0, [ShaderBytes.VARYING, 0]).bytes;

        var program:Program3D = c.createProgram();
        attempt("copy upload", function ():void { program.upload(vertex, copy); });
        c.setProgram(program);
        draw("copy draw");
        attempt("sgn upload", function ():void { program.upload(vertex, signs); });
        draw("after the sgn upload");
        attempt("copy upload again", function ():void { program.upload(vertex, copy); });
        draw("copy draw again");
        attempt("bad upload", function ():void { program.upload(vertex, bad); });
        draw("after the bad upload");
    }
}
}
