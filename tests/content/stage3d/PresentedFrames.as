// render-mode: direct
// qel: --frames 6 --png-every 1 @OUT@/frames
// with: ShaderBytes.as
// The presented Stage3D frame as the window shows it, against the same
// frame read back into a BitmapData that the display list draws in
// software beside it: a 64x64 back buffer cleared to a half-transparent
// colour with a triangle of a 4x4 texture of distinct colours over it, the
// triangle moved each frame. The frame is read back before it is
// presented. In the last frame the context clears and draws again without
// presenting: the window keeps showing the frame presented before.
// check_presented.py compares the two pictures of each frame.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DProgramType;
import tevix.display3D.Context3DTextureFormat;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.display3D.textures.Texture;
import tevix.events.ErrorEvent;
import tevix.events.Event;

public class PresentedFrames extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var indices:IndexBuffer3D;
    private var vertices:VertexBuffer3D;
    private var readBack:BitmapData = new BitmapData(64, 64, false, 0xFFFFFF);
    private var frames:int = 0;

    public function PresentedFrames() {
        var b:Bitmap = new Bitmap(readBack);
        b.x = 200;
        addChild(b);
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
    }

    private function created(e:Event):void {
        c = s3.context3D;
        c.configureBackBuffer(64, 64, 0, false);
        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        vertices = c.createVertexBuffer(3, 4);
        indices = c.createIndexBuffer(3);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var texels:BitmapData = new BitmapData(4, 4, false, 0);
        for (var i:int = 0; i < 16; i++)
            texels.setPixel(i % 4, int(i / 4), ((i * 67) & 255) << 16 | (200 - i * 11) << 8 | (20 + i * 13));
        var texture:Texture = c.createTexture(4, 4, Context3DTextureFormat.BGRA, false);
        texture.uploadFromBitmapData(texels);
        c.setProgram(program);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setTextureAt(0, texture);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([1, 1, 1, 1]));
        trace("created " + c.driverInfo);
        addEventListener(Event.ENTER_FRAME, frame);
    }

    private function frame(e:Event):void {
        frames++;
        if (frames > 4)
            return;
        const d:Number = 0.9 - 0.2 * frames;
        vertices.uploadFromVector(Vector.<Number>([-0.9, 0.9, 0, 0,  d, 0.9, 1, 0,  -0.9, -d, 0, 1]), 0, 3);
        if (frames == 4) {
            c.clear(1, 0, 0, 1);
            c.drawTriangles(indices);
            trace("frame " + frames + " drawn, not presented");
            return;
        }
        c.clear(0.25, 0.5, 0.75, 0.5);
        c.drawTriangles(indices);
        c.drawToBitmapData(readBack);
        c.present();
        trace("frame " + frames + " presented");
    }
}
}
