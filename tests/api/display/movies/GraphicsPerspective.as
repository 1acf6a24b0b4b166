// Textured triangles with perspective on a white stage: an 8 x 8 bitmap of
// distinct pixels mapped without smoothing or repeat onto a trapezoid
// (60, 20) (140, 20) (180, 120) (20, 120) as two triangles whose top
// corners carry t 0.25 and bottom corners t 1, so the top rows of texels
// come out squeezed as a receding floor's. A second copy at x 200 mixes
// t values per corner (0.5, 1, 2, 0.75) over a square, and a one-pixel-wide
// bitmap goes smoothed onto a third quad below.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;

public class GraphicsPerspective extends Sprite {
    public function GraphicsPerspective() {
        var bd:BitmapData = new BitmapData(8, 8, false, 0);
        for (var y:int = 0; y < 8; y++)
            for (var x:int = 0; x < 8; x++)
                bd.setPixel(x, y, (x * 32) << 16 | (y * 32) << 8 | 0x80);
        var s:Shape = new Shape();
        quad(s, bd, [60, 20, 140, 20, 180, 120, 20, 120], [0.25, 0.25, 1, 1]);
        quad(s, bd, [200, 20, 300, 20, 300, 120, 200, 120], [0.5, 1, 2, 0.75]);
        // One pixel wide, smoothed and repeated: drawn without reading past it.
        var thin:BitmapData = new BitmapData(1, 8, false, 0x00FF00);
        quad(s, thin, [20, 140, 60, 140, 70, 180, 10, 180], [0.5, 0.5, 1, 1], true, true);
        addChild(s);
        trace("drawn");
    }

    private static function quad(s:Shape, bd:BitmapData, corners:Array, t:Array, repeat:Boolean = false,
                                 smooth:Boolean = false):void {
        var v:Vector.<Number> = new Vector.<Number>();
        for (var k:int = 0; k < 8; k++) v.push(corners[k]);
        var i:Vector.<int> = new Vector.<int>();
        i.push(0, 1, 2, 0, 2, 3);
        var uvt:Vector.<Number> = new Vector.<Number>();
        uvt.push(0, 0, t[0], 1, 0, t[1], 1, 1, t[2], 0, 1, t[3]);
        s.graphics.beginBitmapFill(bd, null, repeat, smooth);
        s.graphics.drawTriangles(v, i, uvt);
        s.graphics.endFill();
    }
}
}
