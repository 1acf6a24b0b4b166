package {
import tevix.display.*;
import tevix.geom.*;
// A BitmapData drawn into itself, moved by a pixel down and right and then
// up and left, shows its picture as it was before the draw, moved: rows and
// columns already written are not read again (no smear), and what the moved
// picture does not cover keeps its pixels.
public class DrawIntoItself extends Sprite {
  public function DrawIntoItself() {
    var b:BitmapData = new BitmapData(4, 4, false, 0);
    for (var y:int = 0; y < 4; y++) for (var x:int = 0; x < 4; x++) b.setPixel(x, y, (x + 1) * 0x10 + (y + 1) * 0x100000);
    var c:BitmapData = b.clone();
    b.draw(b, new Matrix(1, 0, 0, 1, 1, 1));
    var s:Array = [];
    for (y = 0; y < 4; y++) { var r:Array = []; for (x = 0; x < 4; x++) r.push(b.getPixel(x, y).toString(16)); s.push(r.join(",")); }
    trace(s.join(" | "));
    c.draw(c, new Matrix(1, 0, 0, 1, -1, -1));
    s = [];
    for (y = 0; y < 4; y++) { r = []; for (x = 0; x < 4; x++) r.push(c.getPixel(x, y).toString(16)); s.push(r.join(",")); }
    trace(s.join(" | "));
  }
}
}
