// qel: --frames 3 --png @OUT@/stage.png
// A stage with one shape under each filter kind, in rows, over a coloured
// background: the picture every render mode must draw the same. The trace
// states the filters each shape carries and that the stage was drawn.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BevelFilter;
import tevix.filters.BlurFilter;
import tevix.filters.ColorMatrixFilter;
import tevix.filters.ConvolutionFilter;
import tevix.filters.DisplacementMapFilter;
import tevix.filters.DropShadowFilter;
import tevix.filters.GlowFilter;
import tevix.filters.GradientBevelFilter;
import tevix.filters.GradientGlowFilter;
import tevix.geom.Point;

public class FilterStage extends Sprite {
  private var frames:int = 0;

  public function FilterStage() {
    var map:BitmapData = new BitmapData(40, 40, false, 0x808080);
    for (var y:int = 0; y < 40; y++)
      for (var x:int = 0; x < 40; x++)
        map.setPixel(x, y, ((x * 6) << 16) | ((y * 6) << 8));
    var kinds:Array = [
      ["blur", new BlurFilter(6, 3, 2)],
      ["dropShadow", new DropShadowFilter(5, 45, 0x000000, 0.8, 4, 4, 1, 2)],
      ["glow", new GlowFilter(0xffff00, 1, 8, 8, 2, 2)],
      ["innerGlow", new GlowFilter(0x00ffff, 1, 6, 6, 2, 1, true)],
      ["bevel", new BevelFilter(4, 45, 0xffffff, 1, 0x000000, 1, 4, 4, 1, 2)],
      ["gradientGlow", new GradientGlowFilter(3, 45, [0xff0000, 0x0000ff], [0, 1], [0, 255], 6, 6, 1, 2, "outer")],
      ["gradientBevel", new GradientBevelFilter(4, 45, [0xffffff, 0x808080, 0x000000], [1, 0, 1], [0, 128, 255], 4, 4, 1, 2)],
      ["colorMatrix", new ColorMatrixFilter([0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0])],
      ["convolution", new ConvolutionFilter(3, 3, [0, -1, 0, -1, 5, -1, 0, -1, 0], 1, 0)],
      ["displacement", new DisplacementMapFilter(map, new Point(0, 0), 1, 2, 8, 8, "clamp")]
    ];
    for (var i:int = 0; i < kinds.length; i++) {
      var s:Shape = new Shape();
      s.graphics.beginFill(0x20a040 + i * 0x101010);
      s.graphics.drawRect(0, 0, 36, 28);
      s.graphics.beginFill(0xd04020);
      s.graphics.drawCircle(18, 14, 9);
      s.graphics.endFill();
      s.x = 12 + (i % 5) * 60;
      s.y = 14 + int(i / 5) * 60;
      s.filters = [kinds[i][1]];
      addChild(s);
      trace(kinds[i][0] + ": " + s.filters.length + " filter");
    }
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frames++;
    // A later frame moves one shape: the last picture has a dirty part.
    if (frames == 1)
      getChildAt(3).x += 7;
    if (frames == 2)
      trace("frames: " + frames);
  }
}
}
