// qel: --frames 6
// Cached sprites (cacheAsBitmap) moved by whole pixels every frame from
// places with fractions of a pixel: their pictures are drawn again at the
// new places as they were (each a picture of its own pixels), and the
// frames show what drawing them there afresh would show. A circle on a
// rectangle, a gradient, a bitmap, a nested cached sprite, a glow, an
// opaque background and a scaled sprite, each in its own sprite. The GPU
// frame tests draw it in cpu and gpu mode and compare the pictures. Each
// frame traces how far the first sprite moved.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.GlowFilter;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuCachedMoves extends Sprite {
  private var frame:int = 0;
  private var sprites:Array = [];
  private var startX:Number;
  private var startY:Number;

  public function GpuCachedMoves() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0f0e0);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    var pattern:BitmapData = new BitmapData(16, 12, false, 0xff204080);
    pattern.fillRect(new Rectangle(0, 0, 8, 6), 0xffe0c020);
    pattern.fillRect(new Rectangle(8, 6, 8, 6), 0xff20a060);
    for (var i:int = 0; i < 14; i++) {
      var s:Sprite = new Sprite();
      var kind:int = i % 7;
      if (kind == 1) {
        var m:Matrix = new Matrix();
        m.createGradientBox(44, 34, 0.6, 0, 0);
        s.graphics.beginGradientFill("linear", [0xc02040, 0x2040c0], [1, 1], [0, 255], m);
      } else {
        s.graphics.beginFill(0x203060 + 0x101010 * i);
      }
      s.graphics.drawRect(0, 0, 44, 34);
      s.graphics.endFill();
      s.graphics.beginFill(0xffffff, 0.8);
      s.graphics.drawCircle(22.4, 17.3, 9.2);
      s.graphics.endFill();
      if (kind == 2) {
        var b:Bitmap = new Bitmap(pattern);
        b.x = 3.5;
        b.y = 3.25;
        b.smoothing = true;
        s.addChild(b);
      }
      if (kind == 3) {
        var inner:Sprite = new Sprite();
        inner.graphics.beginFill(0x40a040);
        inner.graphics.drawCircle(0, 0, 6);
        inner.graphics.endFill();
        inner.x = 30.6;
        inner.y = 9.4;
        inner.cacheAsBitmap = true;
        s.addChild(inner);
      }
      if (kind == 4)
        s.filters = [new GlowFilter(0x2020c0, 1, 6, 6, 2)];
      if (kind == 5)
        s.opaqueBackground = 0x808040;
      if (kind == 6) {
        s.scaleX = 1.5;
        s.scaleY = 0.75;
      }
      s.x = 20.3 + (i % 7) * 70 + (i >= 7 ? 0.45 : 0);
      s.y = 40.65 + int(i / 7) * 150 + (i % 3) * 0.2;
      s.cacheAsBitmap = true;
      addChild(s);
      sprites.push(s);
    }
    startX = sprites[0].x;
    startY = sprites[0].y;
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frame++;
    for (var i:int = 0; i < sprites.length; i++) {
      var s:Sprite = sprites[i];
      s.x += (i % 2 == 0) ? 3 : -4;
      s.y += (i % 2 == 0) ? -2 : 5;
    }
    trace(frame + ": " + Math.round(sprites[0].x - startX) + ", " + Math.round(sprites[0].y - startY));
  }
}
}
