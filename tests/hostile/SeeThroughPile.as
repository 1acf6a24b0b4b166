package {
import tevix.display.*;
import tevix.events.*;
import tevix.geom.*;
// 80,000 see-through shapes piled on one spot, a rare opaque one among
// them, half of them upright rectangles and half leaning ones: every row of
// the spot crosses the whole pile. The pile grows by 10,000 shapes a frame
// (no one script runs long) while the stage draws it anti-aliased; then it
// moves by a fraction of a pixel (the crossings fall inside pixels), and is
// drawn into bitmaps aliased (quality "low") and at quality "high".
public class SeeThroughPile extends Sprite {
  private static const SHAPES:int = 80000;
  private var frames:int = 0;
  private var drewLow:Boolean = false;
  private var pile:Sprite = new Sprite();
  public function SeeThroughPile() {
    addChild(pile);
    addEventListener(Event.ENTER_FRAME, frame);
  }
  private function grow():void {
    for (var n:int = 0; n < 10000 && pile.numChildren < SHAPES; n++) {
      var i:int = pile.numChildren;
      var s:Shape = new Shape();
      var g:Graphics = s.graphics;
      g.beginFill(0x010203 * (i % 83), i % 997 == 500 ? 1 : 0.05 + (i % 7) * 0.02);
      if (i % 2 == 0) {
        g.drawRect(20, 20, 160, 120);
      } else {
        g.moveTo(20, 20); g.lineTo(180, 20); g.lineTo(210, 140); g.lineTo(50, 140); g.lineTo(20, 20);
      }
      g.endFill();
      pile.addChild(s);
    }
  }
  private function drawn(quality:String):String {
    var b:BitmapData = new BitmapData(240, 160, true, 0);
    b.drawWithQuality(pile, new Matrix(1, 0, 0, 1, 0.4, 0.3), null, null, null, false, quality);
    return quality + " " + b.getPixel32(100, 80).toString(16) + " " + b.getPixel32(5, 5).toString(16);
  }
  private function frame(e:Event):void {
    frames++;
    if (pile.numChildren < SHAPES) {
      grow();
      if (pile.numChildren == SHAPES) trace("piled " + pile.numChildren);
    } else if (pile.x == 0) {
      pile.x = 0.35;
      pile.y = 0.6;
    } else if (!drewLow) {
      // One draw a frame: on two loaded cores both in one script came near
      // the script time limit.
      drewLow = true;
      trace("drawn " + drawn(StageQuality.LOW));
    } else {
      trace("drawn " + drawn(StageQuality.HIGH));
      trace("frame " + frames + " reached");
      removeEventListener(Event.ENTER_FRAME, frame);
    }
  }
}
}
