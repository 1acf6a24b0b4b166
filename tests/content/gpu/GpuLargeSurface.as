// qel: --frames 6
// Cached surfaces (cacheAsBitmap) too large for a texture at the GPU
// frame's supersampling: sprites whose small shapes on the stage sit beside
// a large one far off it (left and above, or right and below), one of them
// moving a child every frame. They are drawn through their software
// surfaces in gpu mode as well; the GPU frame tests draw the movie in cpu
// and gpu mode and compare the pictures. Each frame traces the sprites'
// bounds.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuLargeSurface extends Sprite {
  private var frame:int = 0;
  private var before:Sprite = new Sprite();
  private var after:Sprite = new Sprite();
  private var mover:Shape;

  public function GpuLargeSurface() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);
    fill(before, 0x2050a0, -4200, -3200);
    mover = fill(before, 0xc04020, 0, 0);
    before.x = 20;
    before.y = 20;
    before.cacheAsBitmap = true;
    addChild(before);
    fill(after, 0x208040, 0, 0);
    fill(after, 0x806000, 600, 500);
    after.x = 220;
    after.y = 160;
    after.cacheAsBitmap = true;
    addChild(after);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  // A few shapes at (x, y) inside s; far off the stage, one large square.
  private function fill(s:Sprite, colour:uint, x:Number, y:Number):Shape {
    var sh:Shape = new Shape();
    var g = sh.graphics;
    g.beginFill(colour);
    if (x < 0 || x > 100) {
      g.drawRect(0, 0, 4000, 3000);
    } else {
      g.drawCircle(40, 40, 30);
      g.beginFill(colour ^ 0x606060, 0.7);
      g.drawRoundRect(50, 30, 90, 60, 20, 20);
      g.lineStyle(3, 0x202020);
      g.moveTo(10, 100);
      g.curveTo(60, 60, 140, 110);
    }
    g.endFill();
    sh.x = x;
    sh.y = y;
    s.addChild(sh);
    return sh;
  }

  private function onFrame(e:Event):void {
    frame++;
    mover.x = frame * 3;
    trace(frame + ": " + Math.round(before.width) + "x" + Math.round(before.height) + ", " +
          Math.round(after.width) + "x" + Math.round(after.height));
  }
}
}
