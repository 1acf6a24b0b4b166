// debug-mode
// qel: --frames 15 --png-every 1 @OUT@/shots
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Matrix;
import tevix.sampler.*;

// The paints of a cacheAsBitmapMatrix picture show in the sampler's samples
// as the activity "[render]", as the stage's own paints do: both when a
// child's change makes the walk render it again, and when a new matrix has
// it rendered before the walk. The picture holds overlapping gradients at
// full size while the sprite is drawn a few pixels wide (then off the
// stage), so what the stage paints itself is all but nothing.
public class SamplerCacheMatrixActivity extends Sprite {
  private var n:int = 0;
  private var cached:Sprite = new Sprite();
  private var dot:Shape = new Shape();

  public function SamplerCacheMatrixActivity() {
    for (var i:int = 0; i < 6; i++) {
      var m:Matrix = new Matrix();
      m.createGradientBox(300 + i * 40, 300, i * 0.3, i * 7.5, 3.25);
      var g:Shape = new Shape();
      g.graphics.beginGradientFill(i % 2 ? "radial" : "linear",
                                   [0xff0000 + i * 40, 0x00ff00, 0x0000ff], [0.6, 0.5, 0.7], [0, 128, 255], m);
      g.graphics.drawEllipse(-40 + i * 3.3, -30, 480, 360);
      g.graphics.endFill();
      cached.addChild(g);
    }
    cached.cacheAsBitmap = true;
    cached.cacheAsBitmapMatrix = new Matrix();
    cached.scaleX = cached.scaleY = 0.02;
    cached.x = cached.y = 10;
    addChild(cached);
    startSampling();
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function count():String {
    var rendering:int = 0, innermost:int = 0;
    for each (var s:Sample in getSamples()) {
      if (s is NewObjectSample || s is DeleteObjectSample || s.stack == null || s.stack.length == 0)
        continue;
      var seen:Boolean = false;
      for (var k:int = 0; k < s.stack.length; k++)
        if (StackFrame(s.stack[k]).name == "[render]")
          seen = true;
      if (!seen)
        continue;
      rendering++;
      if (StackFrame(s.stack[0]).name == "[render]")
        innermost++;
    }
    return "in a paint " + (rendering > 0) + ", all innermost " + (innermost == rendering);
  }

  private function tick(e:Event):void {
    n++;
    if (n == 1) {
      // Whatever the first frame painted goes.
      clearSamples();
    } else if (n < 7) {
      // A moved child (two pixels on the stage): the walk renders the
      // picture again.
      cached.getChildAt(0).x = n * 100;
    } else if (n == 7) {
      pauseSampling();
      trace("child changed: " + count());
      clearSamples();
      startSampling();
      // Off the stage the sprite leaves the stage nothing to paint; a dot
      // on it that moves has the stage drawn.
      cached.x = -5000;
      dot.graphics.beginFill(0x00ff00);
      dot.graphics.drawRect(0, 0, 1, 1);
      dot.graphics.endFill();
      addChild(dot);
    } else if (n < 13) {
      // A new linear part: the picture is rendered before the walk.
      var k:Number = 1 + (n - 7) * 0.05;
      cached.cacheAsBitmapMatrix = new Matrix(k, 0, 0, k);
      dot.x = n;
    } else if (n == 13) {
      pauseSampling();
      trace("new matrix: " + count());
      stopSampling();
      removeEventListener(Event.ENTER_FRAME, tick);
    }
  }
}
}
