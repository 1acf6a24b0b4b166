package {
import tevix.display.*;
import tevix.filters.*;
import tevix.geom.*;
// Content of version 9: a filtered strip 3000 pixels wide is over the
// 2880-pixel limit of its picture; a cached one of that width too, but it
// has no filters; between the wide draws the strip is drawn at half its
// width, a size the limit accepts.
public class SizeWarningMovie extends Sprite {
  private function drawAll():void {
    var b:BitmapData = new BitmapData(40, 40, true, 0);
    b.draw(this);
  }
  public function SizeWarningMovie() {
    var s:Sprite = new Sprite(); s.graphics.beginFill(0x00FF00); s.graphics.drawRect(0, 0, 3000, 20); s.graphics.endFill();
    s.filters = [new DropShadowFilter(5, 90, 0xFF0000, 1, 1, 1, 1, 1)];
    addChild(s);
    drawAll();
    drawAll();
    trace("wide twice");
    s.scaleX = 0.5;
    drawAll();
    trace("narrow");
    s.scaleX = 1;
    drawAll();
    trace("wide again");
    removeChild(s);
    var c:Sprite = new Sprite(); c.graphics.beginFill(0x00FF00); c.graphics.drawRect(0, 0, 3000, 20); c.graphics.endFill();
    c.cacheAsBitmap = true;
    addChild(c);
    drawAll();
    trace("cached");
    trace("done");
  }
}
}
