// qel: --frames 6
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
// A cached sprite moved by fractions of a pixel keeps its picture: the
// picture is not rendered again but drawn at the whole pixel where its
// content's corner now falls, keeping the sub-pixel phase it was rendered
// with; what renders it again (here a colour transform that does more than
// scale alpha) renders it with the phase of its place then. The sprite: a
// black 10 x 10 square over white, read along row 15 from column 9 to 22
// (a column c covered by k of a pixel reads 255 (1 - k)).
//   1. x 10.5, rendered: column 10 and 20 half covered: 128, 11..19: 0
//   2. moved to 10.75: the same picture at pixel 10 (drawn again it would
//      read 192 and 64)
//   3. moved to 11.25: the same picture at pixel 11: 128 at 11 and 21
//   4. blue offset +10 at 11.25: rendered again, phase .25: column 11 is
//      three quarters covered (64), column 21 a quarter (192)
//   5. moved to 13.5: that picture at pixel 13: 64 at 13, 192 at 23
// The red channel is read (the blue offset leaves it).
public class CachedSubpixelMoves extends Sprite {
  private var s:Sprite;
  private var frame:int = 0;
  private static const WANT:Array = [
    [10, 128, 20, 128],
    [10, 128, 20, 128],
    [11, 128, 21, 128],
    [11, 64, 21, 192],
    [13, 64, 23, 192],
  ];

  public function CachedSubpixelMoves() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xffffff);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    s = new Sprite();
    s.graphics.beginFill(0);
    s.graphics.drawRect(0, 0, 10, 10);
    s.graphics.endFill();
    s.cacheAsBitmap = true;
    s.x = 10.5;
    s.y = 10;
    addChild(s);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frame++;
    if (frame > WANT.length)
      return;
    var b:BitmapData = new BitmapData(40, 30, false, 0xffffff);
    b.draw(this);
    var w:Array = WANT[frame - 1];
    var row:String = "", ok:Boolean = true;
    for (var x:int = 9; x <= 24; x++) {
      var want:int = x == w[0] ? w[1] : x == w[2] ? w[3] : (x > w[0] && x < w[2]) ? 0 : 255;
      var got:int = (b.getPixel(x, 15) >> 16) & 0xff;
      row += got + " ";
      if (Math.abs(got - want) > 1)
        ok = false;
    }
    trace(frame + " x " + s.x + ": " + (ok ? "ok" : row));
    if (frame == 1)
      s.x = 10.75;
    if (frame == 2)
      s.x = 11.25;
    if (frame == 3)
      s.transform.colorTransform = new ColorTransform(1, 1, 1, 1, 0, 0, 10, 0);
    if (frame == 4)
      s.x = 13.5;
  }
}
}
