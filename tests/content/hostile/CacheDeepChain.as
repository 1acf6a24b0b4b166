package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
// A chain of 8,000 sprites, each cached as a bitmap or filtered, each
// holding the next: every level would keep a surface of its own. The
// surfaces' memory bound (tests.cmake measures the peak) draws the levels
// past it directly, and the movie plays on.
public class CacheDeepChain extends Sprite {
  private var frames:int = 0;
  public function CacheDeepChain() {
    var top:Sprite = this;
    for (var i:int = 0; i < 8000; i++) {
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0x102030 * (i % 7));
      s.graphics.drawRect(0, 0, 400, 400);
      s.graphics.endFill();
      s.x = 0.1;
      if (i % 2 == 0) s.cacheAsBitmap = true;
      else s.filters = [new BlurFilter(2, 2)];
      top.addChild(s);
      top = s;
    }
    trace("built " + numChildren);
    addEventListener(Event.ENTER_FRAME, frame);
  }
  private function frame(e:Event):void {
    frames++;
    if (frames == 2) {
      removeEventListener(Event.ENTER_FRAME, frame);
      trace("frame 2 reached");
    }
  }
}
}
