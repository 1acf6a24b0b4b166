// qel: --frames 3
// Objects masked by the alpha of their masks (object and mask both
// cached): masks of linear and radial gradients whose alpha falls to 0
// inside their rectangle, the object with a blend mode of its own, a mask
// with a blur and the object under a scrollRect, a turned and stretched
// host, masks that move by parts of a pixel each frame, one mask inside a
// cached surface; and bitmaps with transparent pixels drawn with the alpha
// blend in a layer group, on the stage and in a cached surface. The pixels
// of a mask or bitmap whose alpha is 0 clear what lies below them in the
// group, as everywhere else their alpha scales it; the GPU frame tests draw
// it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuAlphaMasks extends Sprite {
  private var movers:Array = [];

  public function GpuAlphaMasks() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0x808080);
    bg.graphics.drawRect(0, 0, 550, 400);
    bg.graphics.beginFill(0x204060);
    bg.graphics.drawRect(0, 200, 550, 200);
    addChild(bg);
    var cached:Sprite = new Sprite();
    cached.cacheAsBitmap = true;
    cached.x = 280;
    cached.y = 140;
    addChild(cached);
    cached.graphics.beginFill(0xf0e0a0, 0.5);
    cached.graphics.drawRect(0, 0, 130, 130);
    for (var i:int = 0; i < 6; i++) {
      var host:Sprite = new Sprite();
      if (i == 5) {
        cached.addChild(host);
      } else {
        host.x = 10 + (i % 4) * 135;
        host.y = 10 + int(i / 4) * 250;
        addChild(host);
      }
      var c:Sprite = new Sprite();
      var gm:Matrix = new Matrix();
      gm.createGradientBox(120, 120, 0.9);
      c.graphics.beginGradientFill("linear", [0xff0000, 0x00ffff], [1, 0.7], [0, 255], gm);
      c.graphics.drawRect(0, 0, 120, 120);
      c.graphics.beginFill(0xffffff);
      c.graphics.drawRect(40, 40, 40, 40);
      c.cacheAsBitmap = true;
      host.addChild(c);
      var mk:Sprite = new Sprite();
      var mm:Matrix = new Matrix();
      mm.createGradientBox(100, 100, 0.3, 10, 10);
      mk.graphics.beginGradientFill(i % 2 ? "radial" : "linear", [0, 0, 0], [1, 0.5, 0], [0, 160, 230], mm);
      mk.graphics.drawRect(10, 10, 100, 100);
      mk.cacheAsBitmap = true;
      host.addChild(mk);
      if (i == 1) c.blendMode = "multiply";
      if (i == 2) {
        mk.filters = [new BlurFilter(10, 10, 2)];
        c.scrollRect = new Rectangle(5, 5, 110, 110);
      }
      if (i == 3) {
        host.rotation = 12;
        host.scaleX = 1.3;
      }
      c.mask = mk;
      movers.push(mk);
    }
    // Bitmaps whose pixels are partly transparent (alpha 0, 0x40 and 0xff)
    // with the alpha blend over a group's own fills.
    var bd:BitmapData = new BitmapData(12, 12, true, 0);
    for (var y:int = 0; y < 12; y++)
      for (var x:int = 0; x < 12; x++)
        bd.setPixel32(x, y, ((x >> 2) + (y >> 2)) % 3 == 0 ? 0 : (((x >> 2) + (y >> 2)) % 3 == 1 ? 0x40000000 : 0xff000000));
    for (var k:int = 0; k < 2; k++) {
      var group:Sprite = new Sprite();
      group.blendMode = "layer";
      group.graphics.beginFill(0x40c040);
      group.graphics.drawRect(0, 0, 110, 110);
      group.graphics.beginFill(0xc040c0, 0.6);
      group.graphics.drawCircle(55, 55, 40);
      group.graphics.endFill();
      var b:Bitmap = new Bitmap(bd, "auto", k == 1);
      b.scaleX = b.scaleY = 8;
      b.x = 7;
      b.y = 7;
      b.blendMode = "alpha";
      group.addChild(b);
      if (k == 0) {
        group.x = 150;
        group.y = 140;
        addChild(group);
      } else {
        group.x = 10;
        group.y = 10;
        cached.addChild(group);
        b.rotation = 5;
      }
    }
    addEventListener("enterFrame", step);
    trace("masks " + movers.length);
  }

  private function step(e:Event):void {
    for each (var m:Sprite in movers)
      m.x += 1.25;
  }
}
}
