// render-mode: direct
// qel: --frames 6
// with: ShaderBytes.as
// The movie of content.stage3d.Telemetry's call records (telemetry.py runs
// it with a profiler attached and Stage3D's detailed metrics started): one
// of each Stage3D call with known arguments, then two frames of draws.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DBlendFactor;
import tevix.display3D.Context3DCompareMode;
import tevix.display3D.Context3DProgramType;
import tevix.display3D.Context3DStencilAction;
import tevix.display3D.Context3DTextureFormat;
import tevix.display3D.Context3DTriangleFace;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.display3D.textures.CubeTexture;
import tevix.display3D.textures.Texture;
import tevix.events.Event;
import tevix.geom.Matrix3D;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class CallTelemetry extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var indices:IndexBuffer3D;
    private var packed:Texture; // held: a collector's dispose would add a record
    private var streamed:Texture, streamedCube:CubeTexture; // held likewise
    private var frames:int = 0;

    public function CallTelemetry() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D("auto", "baselineConstrained");
    }

    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(64, 32, 12, false);
        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        var vertices:VertexBuffer3D = c.createVertexBuffer(3, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1]), 0, 3);
        var raw:ByteArray = new ByteArray();
        raw.endian = Endian.LITTLE_ENDIAN;
        for (var i:int = 0; i < 4; i++) raw.writeFloat(i + 0.5);
        vertices.uploadFromByteArray(raw, 0, 1, 1);
        indices = c.createIndexBuffer(3);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var shorts:ByteArray = new ByteArray(); // 16-bit indices 1 and 2 after a byte to skip
        for each (var b:int in [9, 1, 0, 2, 0]) shorts.writeByte(b);
        indices.uploadFromByteArray(shorts, 1, 1, 2);
        var texture:Texture = c.createTexture(4, 2, Context3DTextureFormat.BGRA, true);
        texture.uploadFromBitmapData(new BitmapData(4, 2, true, 0xFF336699), 0);
        var cube:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.BGRA, false);
        cube.uploadFromBitmapData(new BitmapData(4, 4, true, 0xFF112233), 5, 1);
        packed = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        packed.uploadCompressedTextureFromByteArray(container(), 0);
        // Streaming levels turn the render-target wish off.
        streamed = c.createTexture(8, 8, Context3DTextureFormat.BGRA, true, 2);
        streamedCube = c.createCubeTexture(8, Context3DTextureFormat.BGRA, true, 1);
        c.setProgram(program);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(2, null);
        c.setTextureAt(0, texture);
        c.setTextureAt(1, null);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([0.1, 1, 1, 1]));
        c.setProgramConstantsFromMatrix(Context3DProgramType.VERTEX, 2, new Matrix3D());
        c.setBlendFactors(Context3DBlendFactor.ONE, Context3DBlendFactor.ZERO);
        c.setColorMask(true, false, true, true);
        c.setDepthTest(false, Context3DCompareMode.LESS);
        c.setStencilActions(Context3DTriangleFace.FRONT, Context3DCompareMode.EQUAL, Context3DStencilAction.INVERT);
        c.setStencilReferenceValue(7, 0xF0, 0x0F);
        c.setCulling(Context3DTriangleFace.BACK);
        c.setScissorRectangle(new Rectangle(1, 2, 30, 20));
        c.setScissorRectangle(null);
        c.setCulling(Context3DTriangleFace.NONE);
        c.setRenderToTexture(texture, false, 3);
        c.setRenderToBackBuffer();
        cube.dispose();
        addEventListener(Event.ENTER_FRAME, frame);
        trace("context " + c.driverInfo.indexOf("OpenGL"));
    }

    // A 4x4 DXT1 container of one red-over-blue block.
    private static function container():ByteArray {
        var body:ByteArray = new ByteArray();
        body.writeByte(3);
        body.writeByte(2);
        body.writeByte(2);
        body.writeByte(1);
        length24(body, 8);
        for each (var b:int in [0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55]) body.writeByte(b);
        length24(body, 0);
        length24(body, 0);
        var out:ByteArray = new ByteArray();
        out.writeUTFBytes("VXF");
        length24(out, body.length);
        out.writeBytes(body);
        return out;
    }
    private static function length24(b:ByteArray, n:int):void {
        b.writeByte(n >> 16);
        b.writeByte(n >> 8);
        b.writeByte(n);
    }

    private function frame(e:Event):void {
        if (++frames > 2) return;
        c.clear(0.25, 2, -1, NaN, 0.5, 300);
        c.drawTriangles(indices);
        c.drawTriangles(indices, 0, 1);
        if (frames == 1) {
            c.present();
        } else {
            c.drawToBitmapData(new BitmapData(64, 32));
            trace("frames drawn");
        }
    }
}
}
