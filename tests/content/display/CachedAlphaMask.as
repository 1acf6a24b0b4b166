package {
import tevix.display.*;
import tevix.geom.*;
// An object and its mask both cacheAsBitmap: the mask's alpha scales the
// object's pixels where they overlap and the rest is cleared. A half-alpha
// mask (byte 127) over the right half leaves the left half empty and the
// right half at alpha 127 (within one of 255 x 127 / 256); a mask moved
// off the object clears it all; with an opaqueBackground on the object the
// mask clips by coverage only. A gradient mask from alpha 0 to 1 across 20
// pixels hands its ramp to the object: the alphas the gradient itself draws.
public class CachedAlphaMask extends Sprite {
  private static function square(color:uint, alpha:Number, x:int, y:int, w:int, h:int):Shape {
    var s:Shape = new Shape(); s.graphics.beginFill(color, alpha); s.graphics.drawRect(x, y, w, h); return s;
  }
  private static function alphas(c:DisplayObject, y:int, xs:Array):Array {
    var b:BitmapData = new BitmapData(20, 20, true, 0);
    b.draw(c);
    var a:Array = []; for each (var x:int in xs) a.push(b.getPixel32(x, y) >>> 24); return a;
  }
  private static function near(got:Array, want:Array, tol:int):String {
    for (var i:int = 0; i < want.length; i++) if (Math.abs(got[i] - want[i]) > tol) return "off: " + got.join(" ") + " for " + want.join(" ");
    return "ok";
  }
  public function CachedAlphaMask() {
    var c:Sprite = new Sprite(); var o:Shape = square(0x00FF00, 1, 0, 0, 10, 10); c.addChild(o);
    var m:Shape = square(0, 0.5, 5, 0, 10, 10); c.addChild(m);
    o.mask = m;
    trace("coverage mask: " + alphas(c, 5, [4, 5, 9]).join(" "));
    o.cacheAsBitmap = true; m.cacheAsBitmap = true;
    trace("cached mask, right half: " + near(alphas(c, 5, [4, 5, 9]), [0, 127, 127], 1));
    m.x = 30;
    trace("cached mask off the object: " + alphas(c, 5, [0, 5, 9]).join(" "));
    m.x = 0; o.opaqueBackground = 0xFF0000;
    trace("object with a background: " + alphas(c, 5, [4, 5, 9]).join(" "));
    o.opaqueBackground = null;
    var g:Sprite = new Sprite(); var wide:Shape = square(0x0000FF, 1, 0, 0, 20, 10); g.addChild(wide);
    var gm:Shape = new Shape(); var box:Matrix = new Matrix(); box.createGradientBox(20, 10);
    gm.graphics.beginGradientFill("linear", [0, 0], [0, 1], [0, 255], box); gm.graphics.drawRect(0, 0, 20, 10);
    g.addChild(gm); wide.mask = gm; wide.cacheAsBitmap = true; gm.cacheAsBitmap = true;
    var same:Shape = new Shape();
    same.graphics.beginGradientFill("linear", [0, 0], [0, 1], [0, 255], box); same.graphics.drawRect(0, 0, 20, 10);
    var want:Array = alphas(same, 5, [2, 5, 10, 15, 18]);
    trace("gradient mask: " + near(alphas(g, 5, [2, 5, 10, 15, 18]), want, 3));
  }
}
}
