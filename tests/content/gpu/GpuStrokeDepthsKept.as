// qel: --frames 9
// Translucent strokes over frames that redraw only part of the stage: a
// fan of lines crossing at one point on the left, a pad filled below them,
// and a stroked mover on the right. Odd frames move the mover alone (its
// region holds strokes only); even frames move the pad under the crossing
// (its region starts with a fill, then the crossing lines again). Every
// line is a layer of its own: where two cross, each shows once, and the
// second over the first. The GPU frame tests draw it in cpu and gpu mode
// and compare the pictures. A masked sprite of crossing strokes, its mask
// moved every third frame, draws stroke layers through the mask's stencil
// (another run resizes the stage twice on the way).
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.Event;

public class GpuStrokeDepthsKept extends Sprite {
  private var pad:Shape;
  private var mover:Shape;
  private var frames:int = 0;
  private var hole:Shape;

  public function GpuStrokeDepthsKept() {
    pad = new Shape();
    pad.graphics.beginFill(0x4080c0);
    pad.graphics.drawRect(0, 0, 30, 30);
    pad.graphics.endFill();
    pad.x = 100;
    pad.y = 100;
    addChild(pad);
    for (var i:int = 0; i < 12; i++) {
      var line:Shape = new Shape();
      var a:Number = Math.PI * i / 12;
      line.graphics.lineStyle(7, (i * 0x3a5f17) & 0xffffff, 0.5);
      line.graphics.moveTo(120 - 90 * Math.cos(a), 120 - 90 * Math.sin(a));
      line.graphics.lineTo(120 + 90 * Math.cos(a), 120 + 90 * Math.sin(a));
      addChild(line);
    }
    mover = new Shape();
    mover.graphics.lineStyle(9, 0xc03020, 0.6);
    mover.graphics.moveTo(0, 0);
    mover.graphics.lineTo(40, 40);
    mover.graphics.moveTo(40, 0);
    mover.graphics.lineTo(0, 40);
    mover.x = 400;
    mover.y = 100;
    addChild(mover);
    var masked:Sprite = new Sprite();
    for (var k:int = 0; k < 6; k++) {
      var bar:Shape = new Shape();
      bar.graphics.lineStyle(11, 0x20a040 + k * 0x301000, 0.45);
      bar.graphics.moveTo(230 + k * 12, 230);
      bar.graphics.lineTo(330 - k * 12, 330);
      masked.addChild(bar);
    }
    hole = new Shape();
    hole.graphics.beginFill(0);
    hole.graphics.drawCircle(0, 0, 45);
    hole.graphics.endFill();
    hole.x = 270;
    hole.y = 280;
    addChild(hole);
    masked.mask = hole;
    addChild(masked);
    stage.scaleMode = StageScaleMode.NO_SCALE;
    stage.align = StageAlign.TOP_LEFT;
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    if (frames % 2 == 1)
      mover.x = 400 + frames * 7;
    else
      pad.x = 100 + frames * 3;
    if (frames % 3 == 0)
      hole.x = 270 + frames * 2;
    trace("frame " + frames + " mover " + mover.x + " pad " + pad.x);
  }
}
}
