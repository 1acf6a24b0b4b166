// qel: --frames 2
// "alpha" and "erase" children where their target keeps its alpha or not:
// a cached surface holding a "layer" group whose only
// child is alpha or erase (the group leaves the surface as it was: alone in
// its group the child gives clear pixels, not itself), a cached surface
// that is itself erase on the stage (not drawn), one blended multiply, and
// a turned translucent one. The GPU frame tests draw it in cpu and gpu mode
// and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;

public class GpuSurfaceErase extends Sprite {
  public function GpuSurfaceErase() {
    var modes:Array = ["alpha", "erase"];
    for (var k:int = 1; k < 5; k++)
      for (var m:int = 0; m < 2; m++) {
        var host:Sprite = new Sprite();
        host.graphics.beginFill(0x3080c0);
        host.graphics.drawRect(0, 0, 80, 80);
        var inner:Sprite = new Sprite();
        host.addChild(inner);
        var c:Shape = new Shape();
        c.graphics.beginFill(0xff0000, 0.5);
        c.graphics.drawCircle(40, 40, 25);
        c.blendMode = modes[m];
        inner.addChild(c);
        if (k == 1) { host.cacheAsBitmap = true; inner.blendMode = "layer"; }
        if (k == 2) { host.cacheAsBitmap = true; host.blendMode = "erase"; }
        if (k == 3) { host.cacheAsBitmap = true; host.blendMode = "multiply"; }
        if (k == 4) { host.cacheAsBitmap = true; host.rotation = 15; host.alpha = 0.6; }
        host.x = 10 + k * 100;
        host.y = 10 + m * 100;
        addChild(host);
      }
    trace("hosts " + numChildren);
  }
}
}
