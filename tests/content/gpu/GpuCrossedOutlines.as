// qel: --frames 3
// Translucent fills of outlines that cross themselves thousands of times:
// rings of short segments going round seven times, non-zero and even-odd,
// and one under a gradient that moves by parts of a pixel. Crossings
// packed closer than the tessellator's least band height are taken
// together; their trapezoids once twisted and covered each other's there,
// so that a translucent fill was drawn twice (darker) at such points. The
// GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;

public class GpuCrossedOutlines extends Sprite {
  private var mover:Shape;
  private var frames:int = 0;

  public function GpuCrossedOutlines() {
    graphics.beginFill(0xffffff);
    graphics.drawRect(0, 0, 550, 400);
    addChild(ring(0x3060c0, 0.8, "nonZero", 130, 130, 2000, null));
    addChild(ring(0xc03060, 0.6, "evenOdd", 400, 130, 5000, null));
    var m:Matrix = new Matrix();
    m.createGradientBox(240, 240, 0.5, 10, 150);
    mover = ring(0, 0.7, "nonZero", 130, 270, 3000, m);
    addChild(mover);

    trace("outlines: " + numChildren);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  // A closed outline of n points going round seven times, its radius
  // swinging, so each turn crosses the others all the way round.
  private static function ring(colour:uint, alpha:Number, rule:String, cx:Number, cy:Number, n:int,
                               gradient:Matrix):Shape {
    var s:Shape = new Shape();
    if (gradient)
      s.graphics.beginGradientFill("linear", [0xff8000, 0x0080ff], [alpha, alpha], [0, 255], gradient);
    else
      s.graphics.beginFill(colour, alpha);
    var commands:Vector.<int> = new Vector.<int>();
    var points:Vector.<Number> = new Vector.<Number>();
    for (var i:int = 0; i < n; i++) {
      var t:Number = i * 2 * Math.PI * 7 / n;
      var r:Number = 80 + 25 * Math.sin(i * 0.05);
      commands.push(i == 0 ? 1 : 2);
      points.push(cx + r * Math.cos(t), cy + r * Math.sin(t) * 0.9);
    }
    s.graphics.drawPath(commands, points, rule);
    s.graphics.endFill();
    return s;
  }

  private function onFrame(e:Event):void {
    frames++;
    mover.x = frames * 0.4;
    mover.y = frames * 0.3;
    if (frames == 2) trace("moving");
  }
}
}
