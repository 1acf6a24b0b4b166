// movie: built
// qel: --frames 2
package {
import tevix.display.*;
// A timeline shape that script draws on keeps its own drawing under the
// commands (and is hit and bounded by both); once cleared, only what script
// draws after shows.
public class TimelineShapeGraphics extends MovieClip {
  public var framed:MovieClip;
  public var ramped:MovieClip;
  private var b:BitmapData = new BitmapData(120, 120, true, 0);
  private function probe(what:String, f:Shape):void {
    b.fillRect(b.rect, 0);
    b.draw(this);
    trace(what + ": border " + b.getPixel32(5, 50).toString(16) + (f.hitTestPoint(5, 50, true) ? " hit" : " miss") +
          ", middle " + b.getPixel32(50, 50).toString(16) + (f.hitTestPoint(50, 50, true) ? " hit" : " miss") +
          ", width " + f.width);
  }
  public function TimelineShapeGraphics() {
    var f:Shape = Shape(framed.getChildByName("frame"));
    framed.scale9Grid = null;
    probe("placed", f);
    f.graphics.beginFill(0xff0000);
    f.graphics.drawRect(40, 40, 20, 20);
    f.graphics.endFill();
    probe("drawn on", f);
    f.graphics.clear();
    probe("cleared", f);
    f.graphics.beginFill(0xff0000);
    f.graphics.drawRect(40, 40, 20, 20);
    probe("drawn after", f);
  }
}
}
