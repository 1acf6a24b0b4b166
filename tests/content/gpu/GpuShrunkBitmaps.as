// qel: --frames 4
// Smoothed bitmaps drawn below half their size in gpu mode: the software
// renderer draws them from the bitmap's half-size levels (one halving while
// more than two bitmap pixels fall on a stage pixel along the shorter way)
// and the GPU renderer must draw the same levels, not a bilinear sample of
// the full bitmap (on a one-pixel checker that is the wrong colour). A
// sheared fill is sampled where the software samplers sample (from the
// pixel's corner, not its centre). Some bitmaps shrink further each frame,
// so the level a kept shape or picture is drawn from changes as it moves.
// Unsmoothed bitmaps shrunk so far take the nearest texel of the level.
// The GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;

public class GpuShrunkBitmaps extends Sprite {
  private var shrinking:Array = [];
  private var frames:int = 0;

  public function GpuShrunkBitmaps() {
    var fine:BitmapData = new BitmapData(64, 64, false, 0);
    var coarse:BitmapData = new BitmapData(64, 64, true, 0);
    for (var y:int = 0; y < 64; y++)
      for (var x:int = 0; x < 64; x++) {
        fine.setPixel(x, y, ((x + y) & 1) ? 0xff2020 : 0x2020ff);
        coarse.setPixel32(x, y, ((x >> 2) + (y >> 2)) & 1 ? 0xffe0c020 : 0x8020a040);
      }
    var mats:Array = [new Matrix(0.5, 0, 0, 0.5), new Matrix(0.3, 0, 0, 0.3), new Matrix(0.2, 0, 0, 0.45),
                      new Matrix(0.5, 0.2, -0.3, 0.7), new Matrix(-0.3, 0, 0, 0.3)];
    for (var i:int = 0; i < mats.length; i++)
      for (var j:int = 0; j < 2; j++) {
        var s:Shape = new Shape();
        s.graphics.beginBitmapFill(j == 0 ? fine : coarse, mats[i], true, true);
        s.graphics.drawRect(0, 0, 90, 90);
        s.x = 5 + i * 100;
        s.y = 5 + j * 100;
        addChild(s);
      }
    // Unsmoothed: the nearest texel of the level, as the software takes it.
    for (i = 0; i < mats.length; i++) {
      var u:Shape = new Shape();
      u.graphics.beginBitmapFill(fine, mats[i], true, false);
      u.graphics.drawRect(0, 0, 90, 45);
      u.x = 5 + i * 100;
      u.y = 350;
      addChild(u);
    }
    for (i = 0; i < 2; i++) {
      var n:Bitmap = new Bitmap(fine, "auto", false);
      n.scaleX = n.scaleY = i == 0 ? 0.3 : 0.2;
      n.x = 405 + i * 60;
      n.y = 210;
      addChild(n);
    }
    var scales:Array = [0.5, 0.3, 0.2, 0.7];
    for (i = 0; i < scales.length; i++) {
      var b:Bitmap = new Bitmap(i == 3 ? coarse : fine, "auto", true);
      b.scaleX = b.scaleY = scales[i];
      b.x = 5 + i * 100;
      b.y = 210;
      addChild(b);
      trace("bitmap " + i + " at " + b.x);
      if (i >= 2)
        shrinking.push(b);
    }
    var moved:Shape = new Shape();
    moved.graphics.beginBitmapFill(fine, null, true, true);
    moved.graphics.drawRect(0, 0, 64, 64);
    moved.scaleX = moved.scaleY = 0.9;
    moved.x = 5;
    moved.y = 290;
    addChild(moved);
    shrinking.push(moved);
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    for each (var d:* in shrinking) {
      d.scaleX *= 0.6;
      d.scaleY *= 0.6;
      d.x += 30;
    }
    if (frames <= 3)
      trace("frame " + frames);
  }
}
}
