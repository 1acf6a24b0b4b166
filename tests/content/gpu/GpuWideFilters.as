// qel: --frames 3
// Filters of the widest reach and the most passes (blur 255 at quality 15)
// on every blurring kind, beside the same kinds at a small reach, and one
// that moves: the GPU renderer must draw every frame in the time the
// software filters take (a box pass on the GPU reads every tap of its
// window, so such lists are left to the software filter) and give the same
// pictures. The GPU frame tests draw it in cpu and gpu mode and compare
// the pictures; each frame traces the filtered objects' bounds.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BevelFilter;
import tevix.filters.BlurFilter;
import tevix.filters.DropShadowFilter;
import tevix.filters.GlowFilter;
import tevix.filters.GradientBevelFilter;
import tevix.filters.GradientGlowFilter;
import tevix.geom.Rectangle;

public class GpuWideFilters extends Sprite {
  private var shapes:Array = [];
  private var frames:int = 0;

  public function GpuWideFilters() {
    for (var row:int = 0; row < 2; row++) {
      var b:Number = row == 0 ? 255 : 6;
      var q:int = row == 0 ? 15 : 2;
      var list:Array = [new BlurFilter(b, b, q), new GlowFilter(0x00ff00, 1, b, b, 255, q),
                        new DropShadowFilter(20, 45, 0, 1, b, b, 2, q),
                        new BevelFilter(10, 45, 0xffffff, 1, 0, 1, b, b, 3, q),
                        new GradientGlowFilter(5, 45, [0xff0000, 0x00ff00], [0, 1], [0, 255], b, b, 2, q),
                        new GradientBevelFilter(5, 45, [0xff0000, 0, 0x00ff00], [1, 0, 1], [0, 128, 255], b, b, 2, q)];
      for (var i:int = 0; i < list.length; i++) {
        var s:Shape = new Shape();
        s.graphics.beginFill(0xe0a020);
        s.graphics.drawRect(0, 0, 50, 30);
        s.graphics.endFill();
        s.x = 20 + i * 85;
        s.y = 60 + row * 160;
        s.filters = [list[i]];
        addChild(s);
        shapes.push(s);
      }
    }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    // The wide glow moves by whole pixels.
    shapes[1].x += 3;
    var out:Array = [];
    for (var i:int = 0; i < shapes.length; i++) {
      var r:Rectangle = shapes[i].getBounds(this);
      out.push(Math.round(r.width) + "x" + Math.round(r.height));
    }
    trace(frames + ": " + out.join(", "));
  }
}
}
