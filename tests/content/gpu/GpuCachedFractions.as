// qel: --frames 6
// Cached sprites (cacheAsBitmap) at fractional places: a grid of them at x
// .37, .5 and .63 and y .6, .15, .45 and .85 of a pixel, each an opaque
// rectangle that fills its picture to its edges with a circle on it, some
// holding a bitmap, some a child with a glow, some scaled, moved by
// fractions of a pixel every frame. The picture's outer rows and columns
// hold the rectangle's partly covered edges: the gpu frame must show them
// as the cpu frame does. The GPU frame tests draw it in cpu and gpu mode
// and compare the pictures. Each frame traces the rounded sizes of a plain,
// a scaled and a glowing sprite.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.GlowFilter;
import tevix.geom.Rectangle;

public class GpuCachedFractions extends Sprite {
  private var frame:int = 0;
  private var sprites:Array = [];

  public function GpuCachedFractions() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xffffff);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    var xs:Array = [0.37, 0.5, 0.63];
    var ys:Array = [0.6, 0.15, 0.45, 0.85];
    var pattern:BitmapData = new BitmapData(16, 12, false, 0xff204080);
    pattern.fillRect(new Rectangle(0, 0, 8, 6), 0xffe0c020);
    pattern.fillRect(new Rectangle(8, 6, 8, 6), 0xff20a060);
    for (var row:int = 0; row < 8; row++) {
      for (var col:int = 0; col < 9; col++) {
        var i:int = row * 9 + col;
        var s:Sprite = new Sprite();
        s.graphics.beginFill(0x102040 * (i % 5) + 0x203060);
        s.graphics.drawRect(0, 0, 44, 34);
        s.graphics.endFill();
        s.graphics.beginFill(0xffffff);
        s.graphics.drawCircle(22, 17, 9);
        s.graphics.endFill();
        if (i % 4 == 1) {
          var b:Bitmap = new Bitmap(pattern);
          b.x = 3;
          b.y = 3;
          s.addChild(b);
        }
        if (i % 4 == 2) {
          var glowing:Shape = new Shape();
          glowing.graphics.beginFill(0xc02020);
          glowing.graphics.drawCircle(0, 0, 5);
          glowing.x = 34.3;
          glowing.y = 24.6;
          glowing.filters = [new GlowFilter(0x2020c0, 1, 4, 4, 2)];
          s.addChild(glowing);
        }
        if (i % 6 == 5) {
          s.scaleX = 1.25;
          s.scaleY = 0.75;
        }
        s.x = 4 + col * 60 + xs[i % 3];
        s.y = 4 + row * 48 + ys[(i + row) % 4];
        s.cacheAsBitmap = true;
        addChild(s);
        sprites.push(s);
      }
    }
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frame++;
    // Moved by fractions: the pictures' phase changes every frame.
    for (var i:int = 0; i < sprites.length; i++) {
      var s:Sprite = sprites[i];
      s.x += (i % 2 == 0) ? 0.35 : -0.2;
      s.y += (i % 3 == 0) ? 0.25 : 0.4;
    }
    var plain:Sprite = sprites[0];
    var scaled:Sprite = sprites[5];
    var glow:Sprite = sprites[2];
    trace(frame + ": " + Math.round(plain.width) + "x" + Math.round(plain.height) + ", " + Math.round(scaled.width) +
          "x" + Math.round(scaled.height) + ", " + Math.round(glow.width) + "x" + Math.round(glow.height));
  }
}
}
