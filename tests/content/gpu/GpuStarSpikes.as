// qel: --frames 4
// Stars of 3,000 points whose spikes, 9 pixels long, stand about a sixth
// of a pixel apart at their roots: an opaque fill, a translucent one over
// a striped sprite, and one that masks another striped sprite, moved each
// frame. In gpu mode the ring of spikes is covered otherwise than in cpu
// mode (pixels up to about 200 a channel apart, on ES 2 and ES 3) while the
// triangles the tessellator gives cover it as the edges say: the movie is
// not yet in the GPU frame tests.
package {
import tevix.display.Graphics;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;

public class GpuStarSpikes extends Sprite {
  private var frame:int = 0;
  private var opaque:Shape = new Shape();
  private var translucent:Shape = new Shape();
  private var cutter:Shape = new Shape();

  // A star of n points, radius r at its points and r - 9 between them,
  // about (0, 0).
  private static function star(g:Graphics, r:Number, n:int):void {
    for (var i:int = 0; i <= 2 * n; ++i) {
      var a:Number = Math.PI * i / n;
      var d:Number = i % 2 ? r - 9 : r;
      var x:Number = d * Math.cos(a), y:Number = d * Math.sin(a);
      if (i == 0) g.moveTo(x, y); else g.lineTo(x, y);
    }
  }

  private static function stripes(x:Number, y:Number):Sprite {
    var s:Sprite = new Sprite();
    for (var i:int = 0; i < 9; ++i) {
      s.graphics.beginFill(i % 2 ? 0x603090 : 0xe0c030);
      s.graphics.drawRect(x + i * 20, y, 20, 180);
      s.graphics.endFill();
    }
    return s;
  }

  public function GpuStarSpikes() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 550, 400);
    bg.graphics.endFill();
    addChild(bg);

    opaque.graphics.beginFill(0x2a6fb0);
    star(opaque.graphics, 80, 3000);
    opaque.graphics.endFill();
    opaque.x = 95; opaque.y = 100;
    addChild(opaque);

    addChild(stripes(190, 10));
    translucent.graphics.beginFill(0xd04020, 0.6);
    star(translucent.graphics, 80, 3000);
    translucent.graphics.endFill();
    translucent.x = 280; translucent.y = 100;
    addChild(translucent);

    var masked:Sprite = stripes(310, 210);
    cutter.graphics.beginFill(0);
    star(cutter.graphics, 80, 3000);
    cutter.graphics.endFill();
    cutter.x = 400; cutter.y = 300;
    addChild(masked);
    addChild(cutter);
    masked.mask = cutter;

    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    ++frame;
    opaque.y += 3;
    translucent.x -= 2;
    cutter.x -= 6;
    trace("frame " + frame + " opaque " + opaque.y + " translucent " + translucent.x + " mask " + cutter.x);
  }
}
}
