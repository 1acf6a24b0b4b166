// qel: --frames 1
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;

// More transparent fills at one pixel than a pixel's colour list holds
// (24): the top 23 and the deepest visible colour are composed, the ones
// between are dropped. Over an opaque white square, n fills of alpha 8
// (8.5 / 255), the deepest n - 23 of them blue and the rest red: each fill
// premultiplies its colour, c * (8 + 1) >> 8, and composes with
// s + ((d * (256 - 8)) >> 8). 20 red fills give 0xff8080, 23 give
// 0xff7474; with 24 and 30 the blue ones are dropped and 23 red ones
// still give 0xff7474 (all of them would give 0xf77074 and 0xe15a74).
public class ColourStackLimit extends Sprite {
  public function ColourStackLimit() {
    for each (var count:int in [20, 23, 24, 30]) {
      var holder:Sprite = new Sprite();
      var back:Shape = new Shape();
      back.graphics.beginFill(0xffffff);
      back.graphics.drawRect(0, 0, 10, 10);
      back.graphics.endFill();
      holder.addChild(back);
      for (var i:int = 0; i < count; i++) {
        var s:Shape = new Shape();
        s.graphics.beginFill(i < count - 23 ? 0x0000ff : 0xff0000, 8.5 / 255);
        s.graphics.drawRect(0, 0, 10, 10);
        s.graphics.endFill();
        holder.addChild(s);
      }
      var t:BitmapData = new BitmapData(10, 10, false, 0x00ff00);
      t.draw(holder);
      trace(count + " fills " + t.getPixel(5, 5).toString(16));
    }
  }
}
}
