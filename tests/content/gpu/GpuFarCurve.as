// qel: --frames 3
// Curves whose control point lies far outside the coordinate range, stroked
// and filled, in each direction: the software renderer once drew the return
// half of such a curve as a horizontal line. The GPU frame tests draw it in
// cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuFarCurve extends Sprite {
  private var frames:int = 0;

  public function GpuFarCurve() {
    var controls:Array = [[1e7, -1e7], [-1e7, -1e7], [1e7, 1e7], [-1e7, 1e7], [3e6, -2e7], [2e9, -2e9]];
    for (var i:int = 0; i < controls.length; i++) {
      var s:Shape = new Shape();
      s.graphics.lineStyle(2, 0x203080);
      s.graphics.moveTo(100, 100);
      s.graphics.curveTo(controls[i][0], controls[i][1], 200, 250);
      s.x = (i % 3) * 130 - 60;
      s.y = int(i / 3) * 190 - 60;
      addChild(s);
      var f:Shape = new Shape();
      f.graphics.beginFill(0xc04020, 0.6);
      f.graphics.moveTo(40, 40);
      f.graphics.curveTo(controls[i][0], controls[i][1], 90, 120);
      f.graphics.lineTo(40, 120);
      f.graphics.endFill();
      f.x = (i % 3) * 130 + 10;
      f.y = int(i / 3) * 190 + 20;
      addChild(f);
    }
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    frames++;
    trace("frame " + frames);
  }
}
}
