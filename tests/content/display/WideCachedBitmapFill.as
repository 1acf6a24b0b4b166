// render-mode: cpu
// qel: --frames 8
package {
import tevix.display.*;
import tevix.events.Event;
// A repeated, unsmoothed 16 x 12 checker (a red frame round each tile)
// fills the top 12 px of shapes some thousand pixels wide whose right end
// lies on the stage: each width is drawn cached as a bitmap, uncached, and
// as a narrow twin whose width differs by a multiple of 16, so all three
// show the checker at the same stage columns. Pixel centres sample the
// bitmap at x + 0.5 - origin, an exact texel edge at the half-pixel
// fractions, where a mapping that is off by a few 16.16 units takes the
// texel beside the right one. Every frame moves the shapes to the next
// fraction (the cached one made again there: a cached picture only moved
// keeps the phase it was rendered with) and compares the three rows over
// the 90 visible columns:
// each line is a width, a fraction, then the columns where the cached and
// the uncached rows differ from the narrow twin (0 and 0 when right).
public class WideCachedBitmapFill extends Sprite {
  private var widths:Array = [1000, 1030, 2000, 4090, 4200];
  private var fractions:Array = [0, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9];
  private var rows:Array = [];
  private var frame:int = 0;
  public function WideCachedBitmapFill() {
    var bd:BitmapData = new BitmapData(16, 12, true, 0);
    for (var y:int = 0; y < 12; y++)
      for (var x:int = 0; x < 16; x++)
        bd.setPixel32(x, y, (x == 0 || y == 0 || x == 15 || y == 11) ? 0xffff2020 : (((x + y) & 1) ? 0xff20ff20 : 0xff2020ff));
    for (var i:int = 0; i < widths.length; i++) {
      var w:int = widths[i];
      var trio:Array = [];
      for (var k:int = 0; k < 3; k++) {
        var s:Sprite = make(bd, w, i, k);
        addChild(s);
        trio.push(s);
      }
      rows.push(trio);
    }
    checker = bd;
    place(0);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private var checker:BitmapData;
  private static function make(bd:BitmapData, w:int, i:int, k:int):Sprite {
    var width:int = k == 2 ? 160 + (w % 16) : w;
    var s:Sprite = new Sprite();
    s.graphics.beginFill(0x4060a0);
    s.graphics.drawRect(0, 0, width, 16);
    s.graphics.beginBitmapFill(bd, null, true, false);
    s.graphics.drawRect(0, 0, width, 12);
    s.y = 10 + (i * 3 + k) * 20 + 0.4;
    s.cacheAsBitmap = k == 0;
    return s;
  }
  private function place(f:int):void {
    for (var i:int = 0; i < rows.length; i++) {
      var trio:Array = rows[i];
      if (f > 0) {
        var fresh:Sprite = make(checker, widths[i], i, 0);
        addChildAt(fresh, getChildIndex(trio[0]));
        removeChild(trio[0]);
        trio[0] = fresh;
      }
      for each (var s:Sprite in trio)
        s.x = -s.width + 490 + fractions[f];
    }
  }
  private function onFrame(e:Event):void {
    if (frame >= fractions.length) return;
    var shot:BitmapData = new BitmapData(500, 320, false, 0);
    shot.draw(stage);
    for (var i:int = 0; i < rows.length; i++) {
      var y:int = 10 + i * 3 * 20 + 5;
      var cached:int = 0, plain:int = 0;
      for (var x:int = 400; x < 490; x++) {
        var want:uint = shot.getPixel(x, y + 40);
        if (shot.getPixel(x, y) != want) cached++;
        if (shot.getPixel(x, y + 20) != want) plain++;
      }
      trace(widths[i], fractions[frame], cached, plain);
    }
    frame++;
    if (frame < fractions.length) place(frame);
  }
}
}
