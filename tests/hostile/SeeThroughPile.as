package {
import tevix.display.*;
import tevix.events.*;
import tevix.geom.*;
// 80,000 see-through squares piled on one spot, one shape each, a rare
// opaque one among them: every row of the spot crosses the whole pile. The
// stage draws the pile anti-aliased, then moved by a fraction of a pixel (so
// the crossings fall inside pixels); then the pile is drawn into a bitmap
// aliased (quality "low") and at the factor of quality "high".
public class SeeThroughPile extends Sprite {
  private static const SHAPES:int = 80000;
  private var frames:int = 0;
  private var pile:Sprite = new Sprite();
  public function SeeThroughPile() {
    for (var i:int = 0; i < SHAPES; i++) {
      var s:Shape = new Shape();
      s.graphics.beginFill(0x010203 * (i % 83), i % 997 == 500 ? 1 : 0.05 + (i % 7) * 0.02);
      s.graphics.drawRect(20, 20, 160, 120);
      s.graphics.endFill();
      pile.addChild(s);
    }
    addChild(pile);
    trace("piled " + pile.numChildren);
    addEventListener(Event.ENTER_FRAME, frame);
  }
  private function drawn(quality:String):String {
    var b:BitmapData = new BitmapData(200, 160, true, 0);
    b.drawWithQuality(pile, new Matrix(1, 0, 0, 1, 0.4, 0.3), null, null, null, false, quality);
    return quality + " " + b.getPixel32(100, 80).toString(16) + " " + b.getPixel32(5, 5).toString(16);
  }
  private function frame(e:Event):void {
    frames++;
    if (frames == 2) {
      pile.x = 0.35;
      pile.y = 0.6;
    } else if (frames == 3) {
      trace("drawn " + drawn(StageQuality.LOW));
      trace("drawn " + drawn(StageQuality.HIGH));
    } else if (frames == 4) {
      trace("frame 4 reached");
      removeEventListener(Event.ENTER_FRAME, frame);
    }
  }
}
}
