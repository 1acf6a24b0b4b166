package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
// The stage's paints, a kept surface's and BitmapData.draw's, each measured
// on its own: a shape moves for four frames past a picture kept as a bitmap;
// in the fifth a shape is drawn into a bitmap, and so is an empty one; in the
// sixth a sprite kept in the space of its cacheAsBitmapMatrix is added (and
// another far from it, drawn in a pass of its own), and in the seventh a
// child of the first moves; then nothing changes, and nothing more is
// painted.
public class TelemetryPaint extends Sprite {
  private var frames:int = 0;
  private var mover:Shape = new Shape();
  private var inMatrix:Sprite = new Sprite();
  private var farMatrix:Sprite = new Sprite();
  public function TelemetryPaint() {
    var kept:Sprite = new Sprite();
    kept.graphics.beginFill(0x993366);
    kept.graphics.drawRect(0, 0, 20, 20);
    kept.graphics.endFill();
    kept.x = 60;
    kept.y = 60;
    kept.cacheAsBitmap = true;
    addChild(kept);
    mover.graphics.beginFill(0x336699);
    mover.graphics.drawRect(0, 0, 10, 10);
    mover.graphics.endFill();
    addChild(mover);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }
  private function onFrame(e:Event):void {
    frames++;
    if (frames <= 4) mover.x = frames * 12;
    if (frames == 5) {
      var bd:BitmapData = new BitmapData(16, 16, true, 0);
      var dot:Shape = new Shape();
      dot.graphics.beginFill(0xff0000);
      dot.graphics.drawRect(2, 2, 8, 8);
      dot.graphics.endFill();
      bd.draw(dot);
      bd.draw(new Shape());
      trace("drawn " + bd.getPixel32(5, 5).toString(16) + " " + bd.getPixel32(12, 12).toString(16));
    }
    if (frames == 6) {
      var part:Shape = new Shape();
      part.graphics.beginFill(0x669933);
      part.graphics.drawRect(0, 0, 20, 10);
      part.graphics.endFill();
      inMatrix.addChild(part);
      inMatrix.cacheAsBitmap = true;
      inMatrix.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2);
      inMatrix.name = "inMatrix";
      inMatrix.x = 100;
      inMatrix.y = 20;
      addChild(inMatrix);
      var farPart:Shape = new Shape();
      farPart.graphics.beginFill(0x996633);
      farPart.graphics.drawRect(0, 0, 10, 10);
      farPart.graphics.endFill();
      farMatrix.addChild(farPart);
      farMatrix.cacheAsBitmap = true;
      farMatrix.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2);
      farMatrix.name = "farMatrix";
      farMatrix.x = 300;
      farMatrix.y = 200;
      addChild(farMatrix);
    }
    if (frames == 7) inMatrix.getChildAt(0).x = 5;
    if (frames % 12 == 0) trace("frame " + frames);
  }
}
}
