package {
import tevix.display.*;
// One path drawn into a script-made Shape, a script-made Sprite and the
// movie's own root (a timeline object), each seen in pixels and bounds:
//   commands moveTo, cubicTo, lineTo, lineTo over the points
//   (0,0) (16,0) (16,16) (0,16) (0,16) (0,16), under a white fill.
// Content of SWF 13 and later draws the cubic from (0,0) through the
// controls (16,0) and (16,16) to (0,16): a bulge to the right reaching
// x = 12 at its middle (width 12, height 16), the left edge closing it;
// pixel (2,8) lies inside it, (12,4) and (4,12) as shown below.
// Older content passes the cubic over without reading its points: the two
// lines read (16,0) and (16,16), and the path closes back to (0,0), the
// triangle above the diagonal (16 x 16): (12,4) inside, (4,12) and (2,8)
// outside.
public class PathCubicProbe {
  private static function draw(g:Graphics):void {
    g.beginFill(0xFFFFFF);
    g.drawPath(Vector.<int>([1, 6, 2, 2]), Vector.<Number>([0, 0, 16, 0, 16, 16, 0, 16, 0, 16, 0, 16]));
    g.endFill();
  }
  private static function white(b:BitmapData, x:int, y:int):int { return b.getPixel(x, y) == 0xFFFFFF ? 1 : 0; }
  private static function report(label:String, o:DisplayObject):void {
    var b:BitmapData = new BitmapData(20, 20, false, 0);
    b.draw(o);
    trace(label + ": (12,4) " + white(b, 12, 4) + ", (4,12) " + white(b, 4, 12) + ", (2,8) " + white(b, 2, 8) +
          ", " + o.width + " x " + o.height);
  }
  public static function run(version:String, root:Sprite):void {
    var shape:Shape = new Shape();
    draw(shape.graphics);
    report(version + " shape", shape);
    var sprite:Sprite = new Sprite();
    draw(sprite.graphics);
    report(version + " sprite", sprite);
    draw(root.graphics);
    report(version + " root", root);
  }
}
}
