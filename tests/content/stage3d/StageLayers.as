// render-mode: direct
// qel: --frames 6 --png-every 1 @OUT@/frames
// with: ShaderBytes.as
// A presented Stage3D frame seen on the stage: a 64x64 back buffer cleared
// to 336699 with a green triangle over its upper left half, under a red
// square and a half-transparent black square of the display list. Frame by
// frame the Stage3D stands at 0,0, then at 100,50, then hidden, then shown
// again at 0,0; each state is presented again. check_layers.py reads the
// frame pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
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

public class StageLayers extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var indices:IndexBuffer3D;
    private var frames:int = 0;

    public function StageLayers() {
        var red:Shape = new Shape();
        red.graphics.beginFill(0xFF0000);
        red.graphics.drawRect(20, 20, 10, 10);
        addChild(red);
        var shade:Shape = new Shape();
        shade.graphics.beginFill(0x000000, 0.5);
        shade.graphics.drawRect(44, 44, 16, 16);
        addChild(shade);
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
        trace("stage " + stage.stageWidth + "x" + stage.stageHeight + " stage3Ds " + stage.stage3Ds.length);
        attempt("x NaN", function ():void { s3.x = NaN; });
        attempt("y 8192", function ():void { s3.y = 8192; });
        attempt("x -8192", function ():void { s3.x = -8192; });
        s3.x = 0;
    }

    private static function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + e.errorID);
        }
    }

    private function created(e:Event):void {
        c = s3.context3D;
        trace("created");
        attempt("back buffer 16x16", function ():void { c.configureBackBuffer(16, 16, 0, false); });
        attempt("back buffer 64x8", function ():void { c.configureBackBuffer(64, 8, 0, false); });
        attempt("back buffer 8x64", function ():void { c.configureBackBuffer(8, 64, 0, false); });
        attempt("back buffer 64x64", function ():void { c.configureBackBuffer(64, 64, 0, false); });
        var program:Program3D = c.createProgram();
        program.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram());
        var vertices:VertexBuffer3D = c.createVertexBuffer(3, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1]), 0, 3);
        indices = c.createIndexBuffer(3);
        indices.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var white:Texture = c.createTexture(2, 2, Context3DTextureFormat.BGRA, false);
        white.uploadFromBitmapData(new BitmapData(2, 2, false, 0xFFFFFF));
        c.setProgram(program);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setTextureAt(0, white);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([0, 1, 0, 1]));
        addEventListener(Event.ENTER_FRAME, frame);
    }

    private function frame(e:Event):void {
        frames++;
        if (frames == 2) { s3.x = 100; s3.y = 50; }
        if (frames == 3) s3.visible = false;
        if (frames == 4) { s3.visible = true; s3.x = 0; s3.y = 0; }
        if (frames > 4) return;
        c.clear(0.2, 0.4, 0.6, 1);
        c.drawTriangles(indices);
        c.present();
        trace("presented " + frames + " at " + s3.x + "," + s3.y + " visible " + s3.visible);
    }
}
}
