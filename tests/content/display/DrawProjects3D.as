package {
import tevix.display.*;
// BitmapData.draw projects 3D objects inside what it draws, with the
// projection in effect (the stage's: 55 degrees over 550 pixels, a focal
// length of 275 / tan(27.5 degrees) = 528.25, centred at 275, 200), the
// drawn object taken as the root. A 100-pixel square centred on the
// projection centre:
// - at z = 0 it is its 2D self, 100 pixels wide;
// - at z = -200 it is 100 x 528.25 / 328.25 = 160.9 pixels wide;
// - at z = 300, 100 x 528.25 / 828.25 = 63.8 pixels wide;
// - wholly behind the viewer (z = -600 or -1000) it draws nothing.
// The drawn object's own 3D matrix is not applied: drawing the square
// itself at z = -200 gives it 100 pixels wide, at its origin.
public class DrawProjects3D extends Sprite {
  private var square:Shape;

  private function width(z:Number):int {
    var holder:Sprite = new Sprite();
    square = new Shape();
    square.graphics.beginFill(0xFFFFFF);
    square.graphics.drawRect(-50, -50, 100, 100);
    square.x = 275;
    square.y = 200;
    square.z = z;
    holder.addChild(square);
    addChild(holder);
    var b:BitmapData = new BitmapData(550, 400, false, 0);
    b.draw(this);
    removeChild(holder);
    return run(b, 200);
  }
  private static function run(b:BitmapData, y:int):int {
    var n:int = 0;
    for (var x:int = 0; x < b.width; x++) if ((b.getPixel(x, y) & 0xFF) >= 128) n++;
    return n;
  }

  public function DrawProjects3D() {
    trace("z 0: " + width(0));
    trace("z -200: " + width(-200));
    trace("z 300: " + width(300));
    trace("z -600: " + width(-600));
    trace("z -1000: " + width(-1000));
    width(-200);
    addChild(square);
    var own:BitmapData = new BitmapData(120, 120, false, 0);
    own.draw(square);
    removeChild(square);
    trace("own 3D matrix: " + run(own, 10) + " wide, left of the origin " + (own.getPixel(5, 5) & 0xFF));
  }
}
}
