// qel: --frames 6
// Strokes whose curves the pixel grid moves apart: lines of whole-pixel
// widths (their upright segments moved to the pixel grid, the slanted ones
// not) along paths that mix both at fractions of a pixel, beside a width
// that is not moved, with round, miter and bevel joins, opaque and
// translucent, one moving by parts of a pixel every frame. The stroker
// joins such curves round about the first one's end; the GPU frame tests
// draw the movie in cpu and gpu mode and compare the pictures. Each frame
// traces the shapes' rounded bounds.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuStrokeGaps extends Sprite {
  private var frame:int = 0;
  private var mover:Shape;

  public function GpuStrokeGaps() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);
    var joints:Array = ["round", "miter", "bevel"];
    var widths:Array = [1, 2, 3, 5];
    for (var j:int = 0; j < joints.length; j++)
      for (var w:int = 0; w < widths.length; w++)
        add(path(widths[w], joints[j], 0x204080 + j * 0x302000, w % 2 ? 0.6 : 1), 10 + w * 95, 10 + j * 90);
    mover = path(2, "miter", 0xa02040, 1);
    add(mover, 20, 230);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function path(width:Number, joint:String, colour:uint, alpha:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.lineStyle(width, colour, alpha, false, "normal", "round", joint, 4);
    s.graphics.moveTo(0.3, 10.6);
    s.graphics.lineTo(30.4, 10.6);
    s.graphics.lineTo(45.7, 40.2);
    s.graphics.lineTo(45.7, 60.8);
    s.graphics.lineTo(70.2, 60.8);
    s.graphics.lineTo(80.6, 20.3);
    s.graphics.curveTo(85.1, 5.2, 60.4, 4.7);
    return s;
  }

  private function add(s:Shape, x:Number, y:Number):void {
    s.x = x;
    s.y = y;
    addChild(s);
  }

  private function onFrame(e:Event):void {
    frame++;
    mover.x = 20 + frame * 0.3;
    mover.y = 230 + frame * 0.2;
    var line:Array = [];
    for (var i:int = 1; i < numChildren; i += 4)
      line.push(Math.round(getChildAt(i).width) + "x" + Math.round(getChildAt(i).height));
    trace(frame + ": " + line.join(", "));
  }
}
}
