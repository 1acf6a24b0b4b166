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
  public var ramped:MovieClip;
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
    // The ramp (20..60 of its sprite) lies at 45..185 at scaleX 3; its fill
    // follows it: half red at 115, where plain scaling gives 120.
    s.scaleX = 1;
    ramped.scaleX = 3;
    b = new BitmapData(320, 240, true, 0);
    b.draw(this);
    var red:int = (b.getPixel32(115, 170) >> 16) & 255;
    trace("ramp " + b.getPixel32(44, 170).toString(16) + " " + (((b.getPixel32(46, 170) >> 16) & 255) > 240) + " " +
          ((b.getPixel32(184, 170) & 255) > 240) + " " + b.getPixel32(186, 170).toString(16) + ", half red at 115 " +
          (Math.abs(red - 127) <= 4));
  }
}
}
