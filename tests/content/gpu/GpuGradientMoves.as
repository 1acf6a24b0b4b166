// qel: --frames 6
// A repeating and a reflected radial and a turned linear gradient, moved by
// whole pixels every frame (right, down, diagonally): the GPU frame tests
// compare every frame with the software's. Drawn from the shapes kept from
// the first frame, each must take the mapping its fill has where it is now
// (the one the first frame's moved puts repeat seams and bands a pixel off).
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;

public class GpuGradientMoves extends Sprite {
  private var shapes:Array = [];
  private var frames:int = 0;

  public function GpuGradientMoves() {
    var colours:Array = [0xff0000, 0x00ff00, 0x0000ff];
    var alphas:Array = [1, 1, 1];
    var ratios:Array = [0, 128, 255];
    var kinds:Array = [["radial", "repeat", 0.0, "rgb"], ["radial", "reflect", 0.3, "rgb"],
                       ["linear", "repeat", 0.7, "rgb"], ["linear", "reflect", -1.1, "linearRGB"],
                       ["radial", "repeat", 0.0, "linearRGB"]];
    for (var i:int = 0; i < kinds.length; i++) {
      var s:Shape = new Shape();
      var m:Matrix = new Matrix();
      m.createGradientBox(11, 9, kinds[i][2], 3, 5);
      s.graphics.beginGradientFill(kinds[i][0], colours, alphas, ratios, m, kinds[i][1], kinds[i][3], 0);
      s.graphics.drawRect(-20, -20, 160, 160);
      s.x = 25 + (i % 3) * 175;
      s.y = 25 + int(i / 3) * 175;
      addChild(s);
      shapes.push(s);
    }
    addEventListener(Event.ENTER_FRAME, step);
    trace("gradients: " + numChildren);
  }

  private function step(e:Event):void {
    frames++;
    var dx:Array = [1, 0, 1, 2, -1], dy:Array = [0, 1, 1, -1, 2];
    for (var i:int = 0; i < shapes.length; i++) {
      shapes[i].x += dx[i];
      shapes[i].y += dy[i];
    }
    if (frames == 5)
      trace("moved: " + shapes[0].x + "," + shapes[0].y + " " + shapes[3].x + "," + shapes[3].y);
  }
}
}
