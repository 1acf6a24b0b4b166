// movie: built
// qel: --frames 2
package {
import tevix.display.*;
import tevix.geom.Rectangle;
// A sprite of the timeline with a scaling grid (DefineScalingGrid) draws
// and is hit through it: its shape's 10-pixel borders keep their size when
// the sprite is scaled three times along x, the inside stretches.
public class TimelineScale9 extends MovieClip {
  public var framed:MovieClip;
  public function TimelineScale9() {
    var s:DisplayObject = getChildByName("framed");
    trace("grid " + s.scale9Grid);
    s.scaleX = 3;
    var b:BitmapData = new BitmapData(320, 120, true, 0);
    b.draw(this);
    var line:Array = [];
    for each (var x:int in [5, 15, 150, 285, 295])
      line.push(x + ":" + b.getPixel32(x, 50).toString(16) + "/" + (s.hitTestPoint(x, 50, true) ? "hit" : "miss"));
    trace(line.join(" "));
    // Half as wide: a 50-pixel width still keeps 10-pixel borders.
    s.scaleX = 0.5;
    b.fillRect(b.rect, 0);
    b.draw(this);
    line = [];
    for each (x in [5, 12, 38, 45])
      line.push(x + ":" + b.getPixel32(x, 50).toString(16) + "/" + (s.hitTestPoint(x, 50, true) ? "hit" : "miss"));
    trace(line.join(" "));
  }
}
}
