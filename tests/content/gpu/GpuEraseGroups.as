// qel: --frames 2
// Erase inside groups, cached or not: a yellow box holding a group (layer
// or multiply, alpha 0.6 or 1) of a cyan square and a black erase box that
// reaches past the square. The erase takes only the group's own pixels:
// past the square (where the group holds nothing) the box stays yellow,
// on the stage as in a cached surface; an opaque box in alpha mode keeps
// the square and adds nothing past it. An erase in no group of its own
// inside a cached surface erases the surface's pixels. The GPU frame tests
// draw it in cpu and gpu mode and compare the pictures; each box drawn into
// a bitmap traces the pixels past the square and on it.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.filters.DropShadowFilter;

public class GpuEraseGroups extends Sprite {
  private function rect(col:uint, x:Number, y:Number, w:Number, h:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.beginFill(col);
    s.graphics.drawRect(x, y, w, h);
    s.graphics.endFill();
    return s;
  }

  private function make(x:Number, y:Number, groupMode:String, cached:Boolean, shadow:Boolean, alpha:Number,
                        inner:String = "erase"):void {
    var b:Sprite = new Sprite();
    b.x = x;
    b.y = y;
    b.addChild(rect(0xf0c040, 0, 0, 120, 90));
    var c:Sprite = new Sprite();
    c.blendMode = groupMode;
    c.alpha = alpha;
    c.addChild(rect(0x20c0ff, 10, 10, 50, 50));
    var e:Shape = rect(0x000000, 30, 30, 60, 20);
    e.blendMode = inner;
    c.addChild(e);
    b.addChild(c);
    b.cacheAsBitmap = cached;
    if (shadow)
      b.filters = [new DropShadowFilter(6, 45, 0, 0.8, 4, 4, 1, 1)];
    addChild(b);
    var bd:BitmapData = new BitmapData(120, 90, true, 0);
    bd.draw(b);
    var past:uint = bd.getPixel32(75, 40), on:uint = bd.getPixel32(45, 40);
    // With no group of its own the erase takes 60 % of the surface's alpha
    // (255 x 0.4 = 102, to the nearest 10 here).
    if (groupMode == "normal")
      trace(groupMode + " alpha " + alpha + (cached ? " cached" : "") + ": past the square alpha " +
            Math.round((past >>> 24) / 10) * 10 + ", on it alpha " + Math.round((on >>> 24) / 10) * 10);
    else
      trace(groupMode + " alpha " + alpha + (cached ? " cached" : "") + (inner == "erase" ? "" : ", an " + inner + " box") +
            ": past the square " + past.toString(16) +
            ", on it " + on.toString(16));
  }

  public function GpuEraseGroups() {
    addChild(rect(0x4070c0, 0, 0, 550, 400));
    make(10, 10, "layer", false, false, 0.6);
    make(150, 10, "layer", true, false, 0.6);
    make(290, 10, "layer", true, true, 0.6);
    make(10, 150, "layer", false, false, 1);
    make(150, 150, "layer", true, false, 1);
    make(290, 150, "normal", true, false, 0.6);
    make(10, 290, "multiply", false, false, 0.6);
    make(150, 290, "multiply", true, false, 1);
    make(290, 290, "layer", false, false, 1, "alpha");
    make(430, 290, "layer", true, false, 1, "alpha");
  }
}
}
