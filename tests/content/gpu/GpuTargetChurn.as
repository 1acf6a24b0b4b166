// qel: --frames 12
// Layers, cached surfaces and filtered objects of new sizes made every
// frame and the old ones dropped (multiply and layer groups, cached
// sprites turned with a screen child, glows), so the render device's
// targets are taken, rebuilt and given back all the time. Its GPU frame
// test resizes the stage twice while they churn and compares the cpu and
// gpu pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.Event;
import tevix.filters.GlowFilter;
import tevix.geom.Matrix;

public class GpuTargetChurn extends Sprite {
  private var frame:int = 0;
  private var group:Sprite = new Sprite();

  public function GpuTargetChurn() {
    stage.scaleMode = StageScaleMode.NO_SCALE;
    stage.align = StageAlign.TOP_LEFT;
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xe8e0d0);
    bg.graphics.drawRect(0, 0, 1200, 900);
    addChild(bg);
    addChild(group);
    addEventListener(Event.ENTER_FRAME, step);
    trace("start");
  }

  private function piece(i:int, size:int):Sprite {
    var s:Sprite = new Sprite();
    var m:Matrix = new Matrix();
    m.createGradientBox(size, size, i * 0.4, 0, 0);
    s.graphics.beginGradientFill(i % 2 ? "radial" : "linear", [0xff0000, 0x00ff00, 0x0000ff], [1, 0.6, 1],
                                 [0, 128, 255], m, "reflect");
    s.graphics.drawRoundRect(0, 0, size, size, 12, 12);
    var inner:Shape = new Shape();
    inner.graphics.beginFill(0x204080, 0.7);
    inner.graphics.drawCircle(size / 2, size / 2, size / 3);
    s.addChild(inner);
    var kind:int = (i + frame) % 5;
    if (kind == 0) s.blendMode = "multiply";
    else if (kind == 1) { s.blendMode = "layer"; s.alpha = 0.5; }
    else if (kind == 2) s.cacheAsBitmap = true;
    else if (kind == 3) s.filters = [new GlowFilter(0x000000, 1, 6, 6, 2)];
    else { s.cacheAsBitmap = true; s.rotation = 20; inner.blendMode = "screen"; }
    return s;
  }

  private function step(e:Event):void {
    frame++;
    // Drop every piece and make new ones of other sizes: layers and cached
    // surfaces come and go.
    while (group.numChildren > 0)
      group.removeChildAt(0);
    var n:int = 6 + (frame * 7) % 14;
    for (var i:int = 0; i < n; i++) {
      var p:Sprite = piece(i, 20 + ((i * 37 + frame * 11) % 90));
      p.x = 10 + (i % 6) * 90 + (frame % 3) * 7;
      p.y = 10 + int(i / 6) * 110;
      group.addChild(p);
    }
    if (frame == 11)
      trace("stage " + stage.stageWidth + "x" + stage.stageHeight);
  }
}
}
