// qel: --frames 4
// Repeated, smoothed bitmap fills scaled up, where a tile meets the next:
// the software renderer blends the last texel of a row or column with the
// first across the seam, and the GPU renderer must too (it once drew a
// hard edge there, its texture clamped at its edges). Straight and turned
// fills, a bitmap line style, a fill in a cached sprite, and one moving by
// parts of a pixel every frame (drawn again from the shape it kept).
// The GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuRepeatSeams extends Sprite {
  private var mover:Shape;
  private var frames:int = 0;

  public function GpuRepeatSeams() {
    graphics.beginFill(0xffffff);
    graphics.drawRect(0, 0, 550, 400);
    // Two columns and two rows of colours: every seam joins unlike texels.
    var tile:BitmapData = new BitmapData(4, 4, true, 0xff0000ff);
    tile.fillRect(new Rectangle(0, 0, 2, 2), 0xffff0000);
    tile.fillRect(new Rectangle(2, 2, 2, 2), 0x8000c000);
    addChild(filled(tile, scaled(20, 0), 10, 10, 250, 90));
    addChild(filled(tile, scaled(13, 0.4), 280, 10, 250, 90));
    addChild(filled(tile, new Matrix(9, 3, -2, 15, 0, 0), 10, 110, 250, 90));

    var line:Shape = new Shape();
    line.graphics.lineStyle(24);
    line.graphics.lineBitmapStyle(tile, scaled(11, 0.2), true, true);
    line.graphics.moveTo(290, 130);
    line.graphics.curveTo(400, 250, 520, 130);
    addChild(line);

    var cached:Sprite = new Sprite();
    cached.addChild(filled(tile, scaled(16, 0), 0, 0, 120, 80));
    cached.cacheAsBitmap = true;
    cached.x = 20;
    cached.y = 220;
    addChild(cached);

    mover = filled(tile, scaled(18, 0.1), 0, 0, 200, 90);
    mover.x = 200;
    mover.y = 220;
    addChild(mover);
    trace("seams: " + numChildren);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private static function scaled(k:Number, turn:Number):Matrix {
    var m:Matrix = new Matrix();
    m.scale(k, k);
    m.rotate(turn);
    return m;
  }

  private static function filled(b:BitmapData, m:Matrix, x:Number, y:Number, w:Number, h:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.beginBitmapFill(b, m, true, true);
    s.graphics.drawRect(0, 0, w, h);
    s.graphics.endFill();
    s.x = x;
    s.y = y;
    return s;
  }

  private function onFrame(e:Event):void {
    frames++;
    mover.x = 200 + frames * 2.25;
    mover.y = 220 + frames * 1.5;
    if (frames == 2) trace("moving");
  }
}
}
