// qel: --frames 12
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.GlowFilter;
// A cached sprite moved by fractions of a pixel over many frames keeps the
// picture it was rendered with (black 10 x 10 over white, sub-pixel phase
// f) while its picture keeps its size (11 pixels: its corner off the whole
// pixel): it is drawn at the whole pixel P where its content's corner
// falls, so row 15 reads 255 f at column P, 255 (1 - f) at P + 10, 0
// between. A change of its scale, or of its size (at a whole pixel it is
// 10 pixels wide), renders it again with the phase of its place then.
//   frames 1-6: x 10.5 (rendered, f .5), 10.75, 11.25, 11.4, 11.7, 12.3
//   frame 7: scaleY 1.5 at 12.3: rendered again, f a quarter (the
//     rasteriser's samples lie a quarter of a pixel apart or closer)
//   frames 8-10: 12.6, 13.4, 14.2 (f .25)
//   frame 11: 14, 10 pixels wide: rendered again, f 0
// A second cached sprite with a glow and a child that changes moves by
// fractions too (the GPU frame tests compare its frames in cpu and gpu).
public class CachedSubpixelRuns extends Sprite {
  private var s:Sprite;
  private var g:Sprite;
  private var dot:Shape;
  private var frame:int = 0;
  private static const XS:Array = [10.5, 10.75, 11.25, 11.4, 11.7, 12.3, 12.3, 12.6, 13.4, 14.2, 14];
  private static const PHASE:Array = [.5, .5, .5, .5, .5, .5, .25, .25, .25, .25, 0];

  public function CachedSubpixelRuns() {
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
    g = new Sprite();
    g.graphics.beginFill(0x3060c0);
    g.graphics.drawCircle(20, 20, 15);
    g.graphics.endFill();
    dot = new Shape();
    dot.graphics.beginFill(0xffcc00);
    dot.graphics.drawRect(0, 0, 6, 6);
    dot.graphics.endFill();
    dot.x = 17;
    dot.y = 17;
    g.addChild(dot);
    g.filters = [new GlowFilter(0xff0000, 1, 6, 6, 2, 1)];
    g.cacheAsBitmap = true;
    g.x = 100.2;
    g.y = 60.7;
    addChild(g);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frame++;
    g.x += 0.37;
    g.y -= 0.21;
    if (frame == 4)
      dot.x = 12;
    if (frame == 8)
      g.scaleX = 1.25;
    if (frame == 10)
      g.rotation = 15;
    if (frame > XS.length)
      return;
    var b:BitmapData = new BitmapData(40, 30, false, 0xffffff);
    b.draw(this);
    var p:int = Math.floor(XS[frame - 1]);
    var f:Number = PHASE[frame - 1];
    var row:String = "", ok:Boolean = true;
    for (var x:int = 8; x <= 26; x++) {
      var want:int = x == p ? Math.round(255 * f) : x == p + 10 ? Math.round(255 * (1 - f)) : (x > p && x < p + 10) ? 0 : 255;
      var got:int = (b.getPixel(x, 15) >> 16) & 0xff;
      row += got + " ";
      if (Math.abs(got - want) > 2)
        ok = false;
    }
    trace(frame + " x " + s.x + ": " + (ok ? "ok" : row));
    if (frame < XS.length)
      s.x = XS[frame];
    if (frame == 6)
      s.scaleY = 1.5;
  }
}
}
