// qel: --frames 2
// Blurred sprites whose scrollRect windows reach past the stage's top and
// left edges (plain, turned half round, cached, in a subtract group): the
// filter's margin begins outside the stage, and the window's clip must
// reach there too, else the blur next to the edge takes in transparent
// pixels (the stage's first row or column a shade too light on supersampled
// targets). The GPU frame tests draw it in cpu and gpu mode and compare the
// pictures; each window traces its bounds on the stage.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.filters.BlurFilter;
import tevix.geom.Rectangle;

public class GpuClipsPastEdges extends Sprite {
  private function box(x:Number, y:Number, mode:String, cached:Boolean, rotation:Number):void {
    var group:Sprite = new Sprite();
    group.blendMode = mode;
    group.x = x;
    group.y = y;
    addChild(group);
    var window:Sprite = new Sprite();
    window.cacheAsBitmap = cached;
    for (var k:int = 0; k < 3; k++) {
      var s:Shape = new Shape();
      s.graphics.beginFill(k % 2 ? 0x802020 : 0x208020);
      s.graphics.drawRect(k * 30, 0, 30, 90);
      s.graphics.endFill();
      window.addChild(s);
    }
    window.scrollRect = new Rectangle(0, 0, 80, 80);
    window.filters = [new BlurFilter(2, 2, 1)];
    group.addChild(window);
    group.rotation = rotation;
    var b:Rectangle = window.getBounds(this);
    trace(mode + (cached ? " cached" : "") + " turned " + rotation + ": " + Math.round(b.x) + "," + Math.round(b.y) +
          " " + Math.round(b.width) + "x" + Math.round(b.height));
  }

  public function GpuClipsPastEdges() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xe8e4d8);
    bg.graphics.drawRect(0, 0, 550, 400);
    bg.graphics.endFill();
    addChild(bg);
    box(10, -40, "normal", false, 0);
    box(190, 40, "normal", false, 180);
    box(210, -40, "normal", true, 0);
    box(310, -40, "subtract", true, 0);
    box(-40, 100, "normal", false, 0);
    box(-40, 250, "normal", true, 0);
  }
}
}
