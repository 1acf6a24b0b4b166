// render-mode: direct
// qel: --frames 8
// with: ShaderBytes.as
// The movie of content.stage3d.Telemetry (telemetry.py runs it with a
// profiler attached): two textures (one "compressed"), a cube texture,
// buffers and a program; three draws and a present each frame; the
// compressed texture is disposed after the third present. A present before
// any clear is refused first.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DProgramType;
import tevix.display3D.Context3DTextureFormat;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.display3D.textures.CubeTexture;
import tevix.display3D.textures.Texture;
import tevix.display.BitmapData;
import tevix.events.Event;

public class ResourceTelemetry extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var indices:IndexBuffer3D;
    private var packed:Texture;
    private var cube:CubeTexture; // held: the collector's dispose would change the gauges
    private var presents:int = 0;

    public function ResourceTelemetry() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }

    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        var vertices:VertexBuffer3D = c.createVertexBuffer(3, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1]), 0, 3);
        indices = c.createIndexBuffer(3);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var texture:Texture = c.createTexture(4, 4, Context3DTextureFormat.BGRA, false);
        texture.uploadFromBitmapData(new BitmapData(4, 4, true, 0xFF336699));
        packed = c.createTexture(8, 8, Context3DTextureFormat.COMPRESSED, false);
        cube = c.createCubeTexture(4, Context3DTextureFormat.BGRA, false);
        c.setProgram(program);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setTextureAt(0, texture);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([1, 1, 1, 1]));
        addEventListener(Event.ENTER_FRAME, frame);
        trace("context " + c.driverInfo.indexOf("OpenGL"));
        // Nothing cleared yet: refused, and no frame number is sent for it.
        try {
            c.present();
            trace("present before any clear went ahead");
        } catch (err:Error) {
            trace("present before any clear: Error " + err.errorID);
        }
    }

    private function frame(e:Event):void {
        c.clear(0, 0, 0, 1);
        for (var i:int = 0; i < 3; i++)
            c.drawTriangles(indices);
        c.present();
        if (++presents == 3) {
            packed.dispose();
            trace("disposed after present 3");
        }
    }
}
}
