// qel: --frames 3
// Filtered pictures of sprites cached under a cacheAsBitmapMatrix: squares
// at whole pixels with a glow, a blur of nothing and a drop shadow, under
// the identity, a doubled and a halved matrix, one row moved by whole
// pixels each frame. The filtered picture is at one pixel a texel and,
// under the identity, lies on the stage's pixels: its edges are the
// software's to the level (drawn at half a texel off, they were blended
// with the next row). The GPU frame tests draw it in cpu and gpu mode and
// compare the pictures. Each frame traces the first sprite's place.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.filters.DropShadowFilter;
import tevix.filters.GlowFilter;
import tevix.geom.Matrix;

public class GpuFilteredMatrixPictures extends Sprite {
  private var moved:Array = [];

  public function GpuFilteredMatrixPictures() {
    var scales:Array = [1, 2, 0.5];
    for (var i:int = 0; i < 18; i++) {
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0x3060c0);
      s.graphics.drawRect(10, 10, 40, 40);
      s.graphics.beginFill(0xf0f020);
      s.graphics.drawRect(20, 24, 12, 8);
      var k:int = i % 3;
      if (k == 0)
        s.filters = [new GlowFilter(0xff8000, 1, 8, 8, 2)];
      else if (k == 1)
        s.filters = [new BlurFilter(0, 0, 1)];
      else
        s.filters = [new DropShadowFilter(4, 45, 0, 0.8, 3, 3)];
      var row:int = int(i / 6);
      s.cacheAsBitmap = true;
      var m:Number = scales[row];
      s.cacheAsBitmapMatrix = new Matrix(m, 0, 0, m, 0, 0);
      s.x = 10 + (i % 6) * 85;
      s.y = 10 + row * 110;
      addChild(s);
      if (i % 2 == 0)
        moved.push(s);
    }
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    for (var k:int = 0; k < moved.length; k++) {
      moved[k].x += 1;
      moved[k].y += 2;
    }
    trace(moved[0].x + "," + moved[0].y);
  }
}
}
