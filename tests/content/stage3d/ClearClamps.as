// render-mode: direct
// qel: --frames 3
// with: ShaderBytes.as
// What clear and setScissorRectangle hand to the GPU, seen in the pixels
// read back with drawToBitmapData:
// - a stencil of 1000 clears as 255 (an equal test against 255 passes,
//   against 1000's low byte 232 it fails);
// - NaN colour components clear as 1, and a NaN depth as 1 (a draw at
//   z 0.998 with "less" passes);
// - the scissor rectangle's edges round to the nearest pixel, ties to
//   even: x 10.5 and width 20.2 keep columns 10 to 30, y 0.5 and height 1.5
//   rows 0 and 1; x 11.5 and width 3 (edges 11.5 and 14.5) keep columns 12
//   and 13.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.events.Event;
import tevix.geom.Rectangle;

public class ClearClamps extends Sprite {
    private var s3:Stage3D;

    public function ClearClamps() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }

    private static function hex(bd:BitmapData, points:Array):String {
        var out:Array = [];
        for each (var p:Array in points) out.push(bd.getPixel32(p[0], p[1]).toString(16));
        return out.join(" ");
    }

    private function created(e:Event):void {
        var c:Context3D = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(64, 64, 0, true);
        var ib:IndexBuffer3D = c.createIndexBuffer(3);
        ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        var flat:VertexBuffer3D = c.createVertexBuffer(3, 3);
        flat.uploadFromVector(Vector.<Number>([-1, -1, 0.998, 3, -1, 0.998, -1, 3, 0.998]), 0, 3);
        var p:Program3D = c.createProgram();
        p.upload(new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0]).bytes,
                 new ShaderBytes(1).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.CONSTANT, 0]).bytes);
        c.setProgram(p);
        c.setVertexBufferAt(0, flat, 0, "float3");
        c.setProgramConstantsFromVector("fragment", 0, Vector.<Number>([0, 1, 0, 1]));
        var bd:BitmapData = new BitmapData(64, 64, true, 0);

        for each (var ref:int in [255, 232]) {
            c.clear(1, 0, 0, 1, 1, 1000);
            c.setStencilReferenceValue(ref);
            c.setStencilActions("frontAndBack", "equal");
            c.drawTriangles(ib);
            c.drawToBitmapData(bd);
            trace("stencil cleared with 1000, equal " + ref + ": " + hex(bd, [[10, 10]]));
        }
        c.setStencilActions();

        c.clear(NaN, 0, NaN, NaN);
        c.drawToBitmapData(bd);
        trace("colour NaN, 0, NaN, alpha NaN: " + hex(bd, [[10, 10]]));

        c.setDepthTest(true, "less");
        c.clear(0, 0, 0, 1, NaN);
        c.drawTriangles(ib);
        c.drawToBitmapData(bd);
        trace("depth NaN, z 0.998 less: " + hex(bd, [[10, 10]]));
        c.clear(0, 0, 0, 1, 0.5);
        c.drawTriangles(ib);
        c.drawToBitmapData(bd);
        trace("depth 0.5, z 0.998 less: " + hex(bd, [[10, 10]]));
        c.setDepthTest(false, "always");

        c.clear(0, 0, 0, 1);
        c.setScissorRectangle(new Rectangle(10.5, 0.5, 20.2, 1.5));
        c.drawTriangles(ib);
        c.setScissorRectangle(null);
        c.drawToBitmapData(bd);
        trace("scissor 10.5 0.5 20.2 1.5, columns 9 10 30 31: " + hex(bd, [[9, 0], [10, 0], [30, 0], [31, 0]]));
        trace("scissor 10.5 0.5 20.2 1.5, rows 1 2: " + hex(bd, [[10, 1], [10, 2]]));
        c.clear(0, 0, 0, 1);
        c.setScissorRectangle(new Rectangle(11.5, 4, 3, 4));
        c.drawTriangles(ib);
        c.setScissorRectangle(null);
        c.drawToBitmapData(bd);
        trace("scissor 11.5 4 3 4, columns 11 12 13 14: " + hex(bd, [[11, 5], [12, 5], [13, 5], [14, 5]]));
        c.present();
    }
}
}
