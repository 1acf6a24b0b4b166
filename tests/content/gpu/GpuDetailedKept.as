// qel: --frames 7
// Outlines of 3,000 corners moved each frame: in gpu mode the shape cache
// draws them from GL buffers uploaded in their first frame (an opaque
// fill, a translucent one over it, a stroked outline and one that masks a
// striped sprite), where small shapes join the run of solid colours. The
// GPU frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Graphics;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuDetailedKept extends Sprite {
  private var frame:int = 0;
  private var opaque:Shape = new Shape();
  private var translucent:Shape = new Shape();
  private var stroked:Shape = new Shape();
  private var stripes:Sprite = new Sprite();
  private var cutter:Shape = new Shape();
  private var small:Shape = new Shape();

  // A round outline of n corners, radius r, about (cx, cy); the corners
  // wave 2 pixels in and out four times round it.
  private static function star(g:Graphics, cx:Number, cy:Number, r:Number, n:int):void {
    for (var i:int = 0; i <= n; ++i) {
      var a:Number = 2 * Math.PI * i / n;
      var d:Number = r + 2 * Math.sin(4 * a);
      var x:Number = cx + d * Math.cos(a), y:Number = cy + d * Math.sin(a);
      if (i == 0) g.moveTo(x, y); else g.lineTo(x, y);
    }
  }

  public function GpuDetailedKept() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 550, 400);
    bg.graphics.endFill();
    addChild(bg);

    opaque.graphics.beginFill(0x2a6fb0);
    star(opaque.graphics, 0, 0, 110, 3000);
    opaque.graphics.endFill();
    opaque.x = 140; opaque.y = 140;
    addChild(opaque);

    translucent.graphics.beginFill(0xd04020, 0.55);
    star(translucent.graphics, 0, 0, 90, 3000);
    translucent.graphics.endFill();
    translucent.x = 220; translucent.y = 170;
    addChild(translucent);

    stroked.graphics.lineStyle(6, 0x208040);
    star(stroked.graphics, 0, 0, 70, 3000);
    stroked.x = 420; stroked.y = 110;
    addChild(stroked);

    for (var i:int = 0; i < 12; ++i) {
      stripes.graphics.beginFill(i % 2 ? 0x603090 : 0xe0c030);
      stripes.graphics.drawRect(300 + i * 20, 200, 20, 180);
      stripes.graphics.endFill();
    }
    cutter.graphics.beginFill(0);
    star(cutter.graphics, 0, 0, 80, 3000);
    cutter.graphics.endFill();
    cutter.x = 400; cutter.y = 290;
    addChild(stripes);
    addChild(cutter);
    stripes.mask = cutter;

    small.graphics.beginFill(0x101010);
    small.graphics.drawRect(0, 0, 12, 12);
    small.graphics.endFill();
    small.x = 20; small.y = 360;
    addChild(small);

    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    ++frame;
    opaque.x += 7;
    translucent.y += 3;
    translucent.x -= 2;
    stroked.x -= 5;
    stroked.y += 4;
    cutter.x -= 6;
    small.x += 9;
    trace("frame " + frame + " opaque " + opaque.x + " translucent " + translucent.x + "," + translucent.y +
          " stroked " + stroked.x + "," + stroked.y + " mask " + cutter.x);
  }
}
}
