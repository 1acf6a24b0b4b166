// qel: --frames 5
// cacheAsBitmapMatrix pictures drawn much larger and much smaller than
// their pixels: sprites of a rectangle, a circle and a slanted hairline
// cached under the identity, 0.05 (a picture of 2 x 2 pixels drawn 20
// times larger), 8, mirrors, a non-uniform scale, a rotation and a skew;
// the rows turned by 30 degrees (and turning further every frame), scaled
// non-uniformly, and mirrored; one sprite's content redrawn every frame,
// and cached children under matrices of their own in the last row. The
// GPU frame tests draw it in cpu and gpu mode and compare the pictures
// (curved and slanted edges enlarged 20 times show the coverage of the
// samples the surface was drawn at). Each frame traces the plain sprite's
// size (its hairline reaching half a pixel past the rectangle), the
// matrices two sprites keep (in single precision: 0.05 comes back as
// the float nearest it) and the redrawn child's place.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;

public class GpuCachedMatrixScales extends Sprite {
  private var all:Array = [];
  private var changing:Shape;
  private var frame:int = 0;

  public function GpuCachedMatrixScales() {
    var mats:Array = [new Matrix(), new Matrix(0.05, 0, 0, 0.05, 0, 0), new Matrix(8, 0, 0, 8, 0, 0),
                      new Matrix(-1, 0, 0, 1, 0, 0), new Matrix(1, 0, 0, -1, 0, 0), new Matrix(2, 0, 0, 0.5, 0, 0),
                      new Matrix(0.866, 0.5, -0.5, 0.866, 0, 0), new Matrix(1, 0.3, 0.2, 1, 0, 0)];
    for (var i:int = 0; i < 32; i++) {
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0x204080);
      s.graphics.drawRect(0, 0, 40, 30);
      s.graphics.beginFill(0xffffff);
      s.graphics.drawCircle(20, 15, 8);
      s.graphics.lineStyle(1, 0xff0000);
      s.graphics.moveTo(0, 0);
      s.graphics.lineTo(40, 30);
      if (i == 9) {
        changing = new Shape();
        s.addChild(changing);
      }
      if (i >= 24) {
        var inner:Sprite = new Sprite();
        inner.graphics.beginFill(0x00ff00);
        inner.graphics.drawRect(5.5, 5.5, 12, 9);
        inner.cacheAsBitmap = true;
        if (i % 2 == 0)
          inner.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2, 0, 0);
        s.addChild(inner);
      }
      s.x = 30 + (i % 8) * 62 + 0.37;
      s.y = 30 + int(i / 8) * 70 + 0.6;
      var row:int = int(i / 8);
      if (row == 1) {
        s.rotation = 30;
      } else if (row == 2) {
        s.scaleX = 1.3;
        s.scaleY = 0.7;
      } else if (row == 3) {
        s.scaleX = -1;
        s.rotation = 10;
      }
      s.cacheAsBitmap = true;
      s.cacheAsBitmapMatrix = mats[i % 8];
      addChild(s);
      all.push(s);
    }
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frame++;
    changing.graphics.clear();
    changing.graphics.beginFill(0xff00ff);
    changing.graphics.drawRect(frame * 3, 2, 6, 6);
    for (var k:int = 0; k < all.length; k++) {
      all[k].x += 0.3;
      all[k].y += 0.15;
      if (k >= 8 && k < 16)
        all[k].rotation += 7;
    }
    var tiny:Matrix = all[1].cacheAsBitmapMatrix;
    var large:Matrix = all[2].cacheAsBitmapMatrix;
    trace(frame + ": " + all[0].width + "x" + all[0].height + ", " + tiny.a + " " + tiny.d + ", " + large.a + ", " +
          changing.x + " " + changing.getBounds(changing).x + " " + changing.width);
  }
}
}
