// A large cached sprite that stays as it is (three hundred circles and a
// child turned in 3D, which keeps the GPU renderer from drawing the
// subtree into a texture of its own: the picture is painted in software),
// under a small shape that moves every frame: each frame composites the
// same picture again.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
public class StillSoftwareSurface extends Sprite {
  private var mover:Shape = new Shape();
  private var frames:int = 0;
  public function StillSoftwareSurface() {
    var cached:Sprite = new Sprite();
    for (var i:int = 0; i < 300; i++) {
      var c:Shape = new Shape();
      c.graphics.beginFill(0x2060c0 + i * 0x030507, 0.8);
      c.graphics.drawCircle(10 + (i * 37) % 530, 10 + (i * 53) % 380, 8 + i % 12);
      cached.addChild(c);
    }
    var turned:Shape = new Shape();
    turned.graphics.beginFill(0xc04020);
    turned.graphics.drawRect(0, 0, 120, 80);
    turned.x = 200;
    turned.y = 150;
    turned.rotationX = 20;
    cached.addChild(turned);
    cached.cacheAsBitmap = true;
    addChild(cached);
    mover.graphics.beginFill(0xffffff, 0.7);
    mover.graphics.drawCircle(0, 0, 12);
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function onFrame(e:Event):void {
    frames++;
    mover.x = 20 + (frames * 7) % 500;
    mover.y = 20 + (frames * 5) % 360;
  }
}
}
