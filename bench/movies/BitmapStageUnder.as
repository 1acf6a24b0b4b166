package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Matrix;
import tevix.utils.getTimer;

// A tree of 24 opaque 400x300 Bitmaps shown at their own size on whole
// pixels, each over a translucent rectangle and under a translucent
// circle, drawn whole 200 times into a
// 560x420 bitmap as the stage would draw it (a pixel further right each
// time); traces "draw MS".
public class BitmapStageUnder extends Sprite {
    public function BitmapStageUnder() {
        var tree:Sprite = new Sprite();
        for (var i:int = 0; i < 24; i++) {
            var data:BitmapData = new BitmapData(400, 300, false, 0xFF000000 | (i * 0x0A0B0C));
            data.noise(i, 0, 255, 7, false);
            var s:Shape = new Shape();
            s.graphics.beginFill(0x2040C0, 0.5);
            s.graphics.drawCircle(40, 40, 30.5);
            var layer:Sprite = new Sprite();
            var u:Shape = new Shape();
            u.graphics.beginFill(0xC04020, 0.6);
            u.graphics.drawRect(-10.5, -10.5, 420, 320);
            layer.addChild(u);
            layer.addChild(new Bitmap(data));
            layer.addChild(s);
            layer.x = (i * 37) % 150;
            layer.y = (i * 23) % 100;
            tree.addChild(layer);
        }
        var into:BitmapData = new BitmapData(560, 420, false, 0xFFFFFF);
        var start:int = getTimer();
        for (var k:int = 0; k < 200; k++)
            into.draw(tree, new Matrix(1, 0, 0, 1, k % 10, 0));
        trace("draw " + (getTimer() - start) + " " + into.getPixel(300, 200).toString(16));
    }
}
}
