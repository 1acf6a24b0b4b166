// qel: --frames 2
// swf-version: 12
// Paths with cubic commands in content of SWF 12, which passes them over
// without reading their points (the points go to the commands after them):
// moveTo, cubicTo, lineTo, lineTo over (0,0) (160,0) (160,160) (0,160)
// (0,160) (0,160) fills the triangle (0,0) (160,0) (160,160) (160 x 160;
// the cubic would make it 120 wide), on a Shape the code makes and on the
// movie's root; a stroked moveTo, cubicTo, lineTo, cubicTo, lineTo draws
// two lines, from the first point to the second and on to the third. The
// GPU frame tests draw it in cpu and gpu mode and compare the pictures:
// both renderers pass the cubics over alike.
package {
import tevix.display.Shape;
import tevix.display.Sprite;

public class GpuOldPathCubics extends Sprite {
  public function GpuOldPathCubics() {
    var commands:Vector.<int> = Vector.<int>([1, 6, 2, 2]);
    var points:Vector.<Number> = Vector.<Number>([0, 0, 160, 0, 160, 160, 0, 160, 0, 160, 0, 160]);
    var s:Shape = new Shape();
    s.graphics.beginFill(0xFF0000);
    s.graphics.drawPath(commands, points);
    s.x = 20;
    s.y = 20;
    addChild(s);
    var line:Shape = new Shape();
    line.graphics.lineStyle(6, 0x0000FF);
    line.graphics.drawPath(Vector.<int>([1, 6, 2, 6, 2]),
                           Vector.<Number>([0, 0, 100, 40, 0, 80, 100, 120, 0, 160, 60, 0, 60, 40, 60, 80, 60, 120]));
    line.x = 400;
    line.y = 20;
    addChild(line);
    // The root's own triangle, right of the Shape's.
    graphics.beginFill(0x00FF00);
    graphics.drawPath(commands, Vector.<Number>([200, 20, 360, 20, 360, 180, 200, 180, 200, 180, 200, 180]));
    graphics.endFill();
    trace("shape " + s.width + " x " + s.height);
  }
}
}
