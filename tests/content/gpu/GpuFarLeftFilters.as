// qel: --frames 2
// Filtered bars whose pictures start far left of the stage, their right
// ends on it, with small circles along them: the GPU-filtered pictures
// must keep every pixel of the circles' edges (cpu and gpu mode compared
// by the GPU frame tests), whatever the filter and however far left the
// picture starts. Each bar traces its bounds.
package {
import tevix.display.Sprite;
import tevix.filters.BevelFilter;
import tevix.filters.BlurFilter;
import tevix.filters.ColorMatrixFilter;
import tevix.filters.GlowFilter;
import tevix.geom.Rectangle;

public class GpuFarLeftFilters extends Sprite {
  public function GpuFarLeftFilters() {
    var widths:Array = [1230, 1300, 2047, 2500, 4097];
    var lists:Array = [[new BlurFilter(0, 0, 1)], [new BlurFilter(0, 0, 1)], [new GlowFilter(0xff0000, 1, 8, 8, 2, 2)],
                       [new BevelFilter(3), new BlurFilter(2, 2, 1)],
                       [new ColorMatrixFilter([1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0])]];
    for (var i:int = 0; i < widths.length; i++) {
      var w:int = widths[i];
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0x3366cc + i * 0x100000);
      s.graphics.drawRect(0, 0, w, 20);
      s.graphics.beginFill(0xffffff);
      for (var k:int = 0; k < 40; k++) s.graphics.drawCircle(w - 20 - k * 30, 10, 5);
      s.x = 530.37 - w; s.y = 10.6 + i * 50;
      s.filters = lists[i];
      addChild(s);
      var r:Rectangle = s.getBounds(this);
      trace(i + ": " + Math.round(r.x) + " " + Math.round(r.width));
    }
  }
}
}
