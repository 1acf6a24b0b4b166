// qel: --frames 4
// Cached pictures drawn scaled and cached sprites clipped at fractional
// places: sprites at x .37, .5 and .63 and y .6, .15, .45 and .85 of a
// pixel with a cacheAsBitmapMatrix (the identity, doubled, halved: their
// pictures drawn smoothed by the sprite's own transform), and cached sprites
// inside holders with a scrollRect (one scrolled by 2 pixels), each an
// opaque rectangle with a circle on it, moved by fractions of a pixel every
// frame. The GPU frame tests draw it in cpu and gpu mode and compare the
// pictures. Each frame traces the rounded sizes of a plain, a doubled and a
// clipped sprite and its holder's scrollRect.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuCachedMatrixFractions extends Sprite {
  private var frame:int = 0;
  private var all:Array = [];

  public function GpuCachedMatrixFractions() {
    var xs:Array = [0.37, 0.5, 0.63];
    var ys:Array = [0.6, 0.15, 0.45, 0.85];
    for (var i:int = 0; i < 48; i++) {
      var s:Sprite = new Sprite();
      s.graphics.beginFill(0x204080 + 0x101010 * (i % 4));
      s.graphics.drawRect(0, 0, 40, 30);
      s.graphics.beginFill(0xffffff);
      s.graphics.drawCircle(20, 15, 8);
      var col:int = i % 8;
      var row:int = int(i / 8);
      s.x = 5 + col * 65 + xs[i % 3];
      s.y = 5 + row * 60 + ys[(i + row) % 4];
      if (row < 3) {
        s.cacheAsBitmap = true;
        s.cacheAsBitmapMatrix = row == 0 ? new Matrix() : (row == 1 ? new Matrix(2, 0, 0, 2, 0, 0) : new Matrix(0.5, 0, 0, 0.5, 0, 0));
        addChild(s);
      } else {
        var holder:Sprite = new Sprite();
        holder.x = s.x;
        holder.y = s.y;
        s.x = 3.3 - (row - 3) * 0.25;
        s.y = 2.6;
        holder.scrollRect = new Rectangle(row == 5 ? 2 : 0, 0, 44, 34);
        s.cacheAsBitmap = true;
        holder.addChild(s);
        addChild(holder);
      }
      all.push(s);
    }
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frame++;
    for (var k:int = 0; k < all.length; k++) {
      all[k].x += 0.3;
      all[k].y += 0.15;
    }
    var clipped:Sprite = all[24];
    var r:Rectangle = clipped.parent.scrollRect;
    trace(frame + ": " + Math.round(all[0].width) + "x" + Math.round(all[0].height) + ", " + Math.round(all[8].width) +
          "x" + Math.round(all[8].height) + ", " + Math.round(clipped.width) + "x" + Math.round(clipped.height) + " in " +
          r.width + "x" + r.height);
  }
}
}
