// qel: --frames 3
// Strokes of more vertices than 16-bit indices reach: a translucent stroke
// along a zigzag of 35,000 curves over a gradient fill (its outline
// crosses itself past what the tessellator takes, so the GPU renderer once
// gave the frame to the software renderer), a translucent spiral of
// 70,000 segments whose round joins overlap its segments, a thin line of
// 70,000 segments, and a gradient stroke that turns every frame. Each is
// extruded in pieces of whole triangles, blended once. The GPU frame
// tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;

public class GpuLongStrokes extends Sprite {
  private var turner:Shape;

  public function GpuLongStrokes() {
    graphics.beginFill(0xffffff);
    graphics.drawRect(0, 0, 550, 400);

    var zigzag:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(200, 200, 0, 300, 30);
    zigzag.graphics.lineStyle(1, 0x000000, 0.5);
    zigzag.graphics.beginGradientFill("radial", [0xff0000, 0x00ff00], [1, 1], [0, 255], m);
    zigzag.graphics.moveTo(300, 30);
    const K:int = 35000;
    for (var k:int = 0; k < K; k++) {
      var x:Number = 300 + 200 * k / K;
      zigzag.graphics.curveTo(x + 0.001, (k & 1) ? 30 : 230, x + 200 / K, (k & 1) ? 230 : 30);
    }
    zigzag.graphics.lineTo(500, 230);
    zigzag.graphics.lineTo(300, 230);
    zigzag.graphics.endFill();
    addChild(zigzag);

    addChild(spiral(2, 0x2040c0, 0.5, 130, 130, 90));
    var thin:Shape = spiral(0, 0x008000, 1, 130, 320, 60);
    addChild(thin);
    turner = new Shape();
    var g:Matrix = new Matrix();
    g.createGradientBox(120, 120, 0.4, -60, -60);
    turner.graphics.lineStyle(3);
    turner.graphics.lineGradientStyle("linear", [0xc00000, 0x0000c0], [0.8, 0.8], [0, 255], g);
    turner.graphics.moveTo(0, 0);
    for (var q:int = 0; q < 70000; q++)
      turner.graphics.lineTo(60 * Math.cos(q * 0.003) * q / 70000, 60 * Math.sin(q * 0.003) * q / 70000);
    turner.x = 420;
    turner.y = 320;
    addChild(turner);
    trace("strokes: " + numChildren);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private static function spiral(width:Number, colour:uint, alpha:Number, cx:Number, cy:Number, r:Number):Shape {
    var s:Shape = new Shape();
    s.graphics.lineStyle(width, colour, alpha, false, "normal", "round", "round");
    s.graphics.moveTo(cx, cy);
    for (var q:int = 0; q < 70000; q++)
      s.graphics.lineTo(cx + r * Math.cos(q * 0.002) * q / 70000, cy + r * Math.sin(q * 0.002) * q / 70000);
    return s;
  }

  private function onFrame(e:Event):void {
    turner.rotation += 11;
  }
}
}
