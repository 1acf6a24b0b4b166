// Sixty objects, each with a filter of one of seven kinds (blur, drop
// shadow, glow, bevel, colour matrix, convolution, gradient glow), whose
// content moves every frame: every filter runs again each frame.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.*;
public class FilteredObjects extends Sprite {
  private var items:Array = [];
  private var frames:int = 0;
  public function FilteredObjects() {
    var lists:Array = [
      function():Array { return [new BlurFilter(6, 6, 2)]; },
      function():Array { return [new DropShadowFilter(5, 45, 0, 0.8, 6, 6, 1, 2)]; },
      function():Array { return [new GlowFilter(0xff0000, 1, 8, 8, 2, 3)]; },
      function():Array { return [new BevelFilter(4, 45, 0xffffff, 1, 0, 1, 4, 4, 1, 2)]; },
      function():Array { return [new ColorMatrixFilter([0.3,0.59,0.11,0,0, 0.3,0.59,0.11,0,0, 0.3,0.59,0.11,0,0, 0,0,0,1,0])]; },
      function():Array { return [new ConvolutionFilter(3, 3, [0,-1,0,-1,5,-1,0,-1,0], 1)]; },
      function():Array { return [new GradientGlowFilter(3, 45, [0xff0000, 0x00ff00, 0x0000ff], [0, 0.7, 1], [0, 128, 255], 6, 6, 1.5, 2)]; }
    ];
    for (var i:int = 0; i < 60; i++) {
      var s:Sprite = new Sprite();
      var c:Shape = new Shape();
      c.graphics.beginFill(0x2060c0 + i * 0x030507);
      c.graphics.drawRect(0, 0, 40, 32);
      s.addChild(c);
      var dot:Shape = new Shape();
      dot.graphics.beginFill(0xffffff, 0.7);
      dot.graphics.drawCircle(0, 0, 9);
      s.addChild(dot);
      s.x = 6 + (i % 10) * 54;
      s.y = 6 + int(i / 10) * 64;
      s.filters = lists[i % lists.length]();
      addChild(s);
      items.push(dot);
    }
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function onFrame(e:Event):void {
    frames++;
    for (var i:int = 0; i < items.length; i++) {
      items[i].x = 10 + (frames * 3 + i * 7) % 30;
      items[i].y = 10 + (frames * 2 + i * 5) % 22;
    }
  }
}
}
