// Gradient and bitmap fills of the drawing API on a white stage, with the
// same 8 x 8 bitmap also shown by a Bitmap scaled 10 times (the picture
// path) for the bitmap fills to be compared with:
//   (0, 0)    the Bitmap, 80 x 80
//   (100, 0)  a rectangle with the bitmap fill scaled 10 times
//   (200, 0)  two textured triangles over 80 x 80 mapping the whole bitmap
//   (0, 100)  a 200 x 40 linear gradient, red to blue from left to right
//   (0, 170)  a 20-pixel line from x 0 to 200 stroked with that gradient
//   (220, 170) a 20-pixel line to x 300 stroked with the scaled bitmap
//   (220, 100) the bitmap filled without repeat: only 80 x 40 of 80 x 60
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;

public class GraphicsFills extends Sprite {
    public function GraphicsFills() {
        var bd:BitmapData = new BitmapData(8, 8, false, 0);
        for (var y:int = 0; y < 8; y++)
            for (var x:int = 0; x < 8; x++)
                bd.setPixel(x, y, (x * 32) << 16 | (y * 32) << 8 | ((x + y) & 1) * 255);
        var bm:Bitmap = new Bitmap(bd);
        bm.scaleX = bm.scaleY = 10;
        addChild(bm);

        var s:Shape = new Shape();
        s.graphics.beginBitmapFill(bd, new Matrix(10, 0, 0, 10, 100, 0), false, false);
        s.graphics.drawRect(100, 0, 80, 80);
        s.graphics.endFill();

        s.graphics.beginBitmapFill(bd);
        var v:Vector.<Number> = new Vector.<Number>();
        v.push(200, 0, 280, 0, 280, 80, 200, 80);
        var i:Vector.<int> = new Vector.<int>();
        i.push(0, 1, 2, 0, 2, 3);
        var uv:Vector.<Number> = new Vector.<Number>();
        uv.push(0, 0, 1, 0, 1, 1, 0, 1);
        s.graphics.drawTriangles(v, i, uv);
        s.graphics.endFill();

        var box:Matrix = new Matrix(200 / 1638.4, 0, 0, 40 / 1638.4, 100, 120);
        s.graphics.beginGradientFill("linear", [0xFF0000, 0x0000FF], [1, 1], [0, 255], box);
        s.graphics.drawRect(0, 100, 200, 40);
        s.graphics.endFill();

        s.graphics.lineStyle(20, 0, 1, false, "normal", "none");
        s.graphics.lineGradientStyle("linear", [0xFF0000, 0x0000FF], [1, 1], [0, 255],
                                     new Matrix(200 / 1638.4, 0, 0, 40 / 1638.4, 100, 170));
        s.graphics.moveTo(0, 170);
        s.graphics.lineTo(200, 170);
        s.graphics.lineStyle(20, 0, 1, false, "normal", "none");
        s.graphics.lineBitmapStyle(bd, new Matrix(10, 0, 0, 10, 220, 130));
        s.graphics.moveTo(220, 170);
        s.graphics.lineTo(300, 170);
        s.graphics.lineStyle();

        s.graphics.beginBitmapFill(bd, new Matrix(10, 0, 0, 5, 220, 100), false);
        s.graphics.drawRect(220, 100, 80, 60);
        s.graphics.endFill();
        addChild(s);
        trace("drawn");
    }
}
}
